// Every export kind that has times, read back by the import, gives the song's
// lines again, to the format's precision: SubRip and WebVTT keep
// milliseconds and ends; LRC keeps hundredths of starts, its ends are filled
// by the end rule, and its file tags go back with it. None of them keeps the
// user's stanza breaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "lyrics/ends.h"
#include "lyrics/import.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/test_server.h"

namespace {

std::string describe(const std::vector<store::Line>& lines) {
  std::string out;
  for (const store::Line& l : lines) {
    char times[64];
    std::snprintf(times, sizeof times, "%.3f-%.3f ", l.Start, l.End);
    out += times + l.Text + (l.Trans.empty() ? "" : " / " + l.Trans) +
           (l.Stanza ? " ¶" : "") + "\n";
  }
  return out;
}

// Lines as the song view saves them (ends already tidied), mixing Latin and
// Hebrew, markup characters, a line that starts with a digit and one that
// starts with a Latin word and goes on in Hebrew.
std::vector<store::Line> songLines() {
  std::vector<store::Line> lines = {{0.5, 2.25, "Hello & <world>", "שלום!"},
                                    {2.25, 4.123, "3 little birds", ""},
                                    {5.004, 7.3, "OK, שלום", ""},
                                    {8, 12, "Last one", "אחרון"}};
  lines[2].Stanza = true;
  return lines;
}

}  // namespace

TEST(RoundTrip, EveryTimedExportReadsBackAsTheSameLines) {
  TestServer s;
  store::Project p;
  p.ID = shell::newID();
  p.Title = "Round";
  p.File = "song.mp3";
  p.Lines = songLines();
  p.FileTags = {{"ar", "Artist"}, {"length", "03:25"}};
  ASSERT_TRUE(p.save());

  for (std::string kind : {"srt", "srt-he", "vtt", "vtt-he", "lrc"}) {
    for (bool trans : {false, true}) {
      for (bool rtl : {false, true}) {
        SCOPED_TRACE(kind + (trans ? " trans" : "") + (rtl ? " rtl" : ""));
        std::vector<store::Line> want = songLines();
        bool only = kind.ends_with("-he");
        for (store::Line& l : want) {
          l.Stanza = false;
          if (only && !l.Trans.empty()) l.Text = l.Trans;
          if (only || !trans) l.Trans.clear();
        }
        if (kind == "lrc") {
          for (store::Line& l : want) {
            l.Start = static_cast<long>(l.Start * 100 + 0.5) / 100.0;
            l.End = 0;
          }
          lyrics::tidyEnds(want);
        }
        auto r = s.api("/api/export", nlohmann::json{{"id", p.ID},
                                                     {"kind", kind},
                                                     {"trans", trans},
                                                     {"rtl", rtl}}
                                          .dump());
        ASSERT_EQ(r.status, 200) << r.body;
        std::string path = nlohmann::json::parse(r.body)["path"];
        auto back = lyrics::importLyrics(readTestFile(path), path);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->Format, kind.substr(0, 3));
        EXPECT_EQ(describe(back->Lines), describe(want));
        if (kind == "lrc") {
          EXPECT_EQ(back->Title, "Round");
          EXPECT_EQ(back->Tags, p.FileTags);
        }
      }
    }
  }
}

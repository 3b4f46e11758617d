// Timed exports of a song whose lines disagree with their times, read back
// with ffmpeg: every kind writes its cues in time order, none shown past a
// later start, an empty line only ending the one before it, and no line
// without a time; the reply names what was left out and reordered.
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/shell.h"
#include "support/temp_home.h"
#include "support/test_server.h"

namespace {

struct ReadCue {
  double start, end;
  std::string text;
};

double seconds(const std::string& hms) {
  int h, m, s, ms;
  std::sscanf(hms.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms);
  return h * 3600 + m * 60 + s + ms / 1000.0;
}

// The cues of a file as ffmpeg reads them, its markup taken off the text.
std::vector<ReadCue> readWithFfmpeg(const std::string& path) {
  auto r = runShell("ffmpeg -v error -i " + shellQuote(path) + " -f srt - 2>&1");
  EXPECT_EQ(r.code, 0) << r.out;
  std::vector<ReadCue> cues;
  static const std::regex block(R"((\d+)\r?\n([\d:,]+) --> ([\d:,]+)\r?\n((?:.+\r?\n?)*))");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), block), end; it != end; ++it) {
    std::string text = std::regex_replace((*it)[4].str(), std::regex("<[^>]*>|\r|\n$"), "");
    cues.push_back({seconds((*it)[2]), seconds((*it)[3]), text});
  }
  return cues;
}

store::Project saveSong(std::vector<store::Line> lines) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "Order";
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lines = std::move(lines);
  EXPECT_TRUE(p.save());
  return p;
}

}  // namespace

TEST(TimedExports, InTimeOrderWithoutOverlapOrUntimedLines) {
  TestServer s;
  // Line 2 was tapped late, past line 3, which runs on into it; line 5 is an
  // LRC's empty line that clears the screen; the last two were never tapped.
  store::Project p = saveSong({{10, 14, "one", ""},
                               {30, 33, "three", ""},
                               {20, 31, "two", ""},
                               {34, 40, "four", ""},
                               {36, 40, "", ""},
                               {0, 4, "untimed a", ""},
                               {0, 4, "untimed b", ""}});
  const std::vector<std::string> texts = {"one", "two", "three", "four"};
  const std::vector<double> starts = {10, 20, 30, 34};
  const std::vector<double> ends = {14, 30, 33, 36};
  struct Case {
    std::string kind;
    bool endsAsWritten;  // LRC has no ends: a reader ends each line at the next
  } cases[] = {{"srt", true}, {"srt-he", true}, {"vtt", true}, {"vtt-he", true},
               {"ass", true}, {"lrc", false},  {"elrc", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = s.api("/api/export", nlohmann::json{{"id", p.ID}, {"kind", c.kind}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    auto reply = nlohmann::json::parse(r.body);
    EXPECT_EQ(reply["untimed"], 2);
    EXPECT_EQ(reply["outOfOrder"], nlohmann::json::parse("[[2,3]]"));
    std::string path = reply["path"];
    std::string raw = readTestFile(path);
    EXPECT_EQ(raw.find("untimed"), std::string::npos);
    EXPECT_EQ(raw.find("00:00:00,000 --> 00:00:00,000"), std::string::npos);

    std::vector<ReadCue> cues = readWithFfmpeg(path);
    std::erase_if(cues, [](const ReadCue& q) { return q.text.empty(); });
    ASSERT_EQ(cues.size(), texts.size()) << raw;
    for (size_t k = 0; k < cues.size(); k++) {
      EXPECT_EQ(cues[k].text, texts[k]);
      EXPECT_NEAR(cues[k].start, starts[k], 0.011);
      if (c.endsAsWritten) {
        EXPECT_NEAR(cues[k].end, ends[k], 0.011) << cues[k].text;
      }
      if (k > 0) {
        EXPECT_LE(cues[k - 1].end, cues[k].start + 1e-9);
      }
    }
  }
  // SubRip and WebVTT write no cue for the empty line; LRC keeps it.
  EXPECT_EQ(readTestFile(shell::outputDir() + "/Order.srt").find("00:00:36,000 -->"),
            std::string::npos);
  EXPECT_NE(readTestFile(shell::outputDir() + "/Order.lrc").find("[00:36.00]\n"),
            std::string::npos);
}

TEST(TimedExports, LinesInOrderReportNothingAndSheetsKeepEveryLine) {
  TestServer s;
  store::Project p = saveSong({{1, 2, "a", ""}, {3, 4, "b", ""}, {0, 4, "not yet", ""}});
  auto srt = nlohmann::json::parse(
      s.api("/api/export", nlohmann::json{{"id", p.ID}, {"kind", "srt"}}.dump()).body);
  EXPECT_EQ(srt["untimed"], 1);
  EXPECT_FALSE(srt.contains("outOfOrder"));
  // A lyrics sheet has no times to leave a line out for.
  auto txt = nlohmann::json::parse(
      s.api("/api/export", nlohmann::json{{"id", p.ID}, {"kind", "txt"}}.dump()).body);
  EXPECT_FALSE(txt.contains("untimed"));
  EXPECT_NE(readTestFile(txt["path"]).find("not yet"), std::string::npos);
}

TEST(TimedExports, ASongWithoutTimesYetWritesNoEmptyFile) {
  TestServer s;
  store::Project p = saveSong({{0, 4, "pasted", ""}, {0, 4, "lyrics", ""}});
  for (const char* kind : {"srt", "lrc", "ass"}) {
    auto r = s.api("/api/export", nlohmann::json{{"id", p.ID}, {"kind", kind}}.dump());
    EXPECT_EQ(r.status, 400) << kind;
    EXPECT_EQ(r.body, "לשורות עדיין אין זמנים. אפשר לסנכרן אותן בהקשה ואז לשמור.\n");
  }
  EXPECT_TRUE(platform::listDir(shell::outputDir()).empty());
  EXPECT_EQ(s.api("/api/export", nlohmann::json{{"id", p.ID}, {"kind", "txt"}}.dump()).status, 200);
}

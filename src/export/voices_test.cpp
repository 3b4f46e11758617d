// A duet's voices in the text exports: the LRC's speaker prefixes read back
// as the same voices, WebVTT's voice tags, SubRip as it is, a style per
// voice in the karaoke file and a label where the voice changes in the sheet.
#include <gtest/gtest.h>

#include "export/ass.h"
#include "export/credit.h"
#include "export/text.h"
#include "lyrics/import.h"

namespace {

// Everyone, the first voice, the second twice, both, everyone again.
store::Project duet() {
  store::Project p;
  p.Title = "Duet";
  const char* texts[] = {"Alpha", "Bravo", "שלום לך", "Delta", "Echo", "Foxtrot"};
  const int voices[] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; i++) {
    p.Lines.push_back({2.0 * i + 1, 2.0 * i + 3, texts[i], ""});
    p.Lines.back().Voice = voices[i];
  }
  p.Lines[2].Trans = "hello you";
  p.Lines[3].Words = {7, 8};
  p.Lines[3].Text = "Delta two";
  return p;
}

std::vector<int> voicesOf(const std::vector<store::Line>& lines) {
  std::vector<int> out;
  for (const store::Line& l : lines) out.push_back(l.Voice);
  return out;
}

}  // namespace

// Each LRC kind, with and without the translation and the players' marks,
// reads back with every line's voice and text as they were.
TEST(Voices, LRCPrefixesRoundTrip) {
  store::Project p = duet();
  std::string lrc = exports::toLRC(p, true, true);
  EXPECT_NE(lrc.find("[00:01.00]Alpha\n[00:03.00]v1: Bravo\n[00:05.00]v2: \u202Bשלום לך\u202C\n"
                     "[00:05.00]hello you\n"),
            std::string::npos)
      << lrc;
  EXPECT_NE(lrc.find("[00:09.00]D: Echo\n[00:11.00]Foxtrot\n"), std::string::npos) << lrc;
  EXPECT_NE(exports::toELRC(p).find("[00:07.00]v2: <00:07.00>Delta <00:08.00>two\n"),
            std::string::npos);
  for (const std::string& file : {exports::toLRC(p), exports::toLRC(p, true, true),
                                  exports::toELRC(p, true), exports::toELRC(p, false, true)}) {
    auto back = lyrics::importLyrics(file, "a.lrc", lyrics::Sung::kHebrew);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->Lines.size(), p.Lines.size()) << file;
    EXPECT_EQ(voicesOf(back->Lines), voicesOf(p.Lines)) << file;
    for (size_t i = 0; i < p.Lines.size(); i++) {
      EXPECT_EQ(back->Lines[i].Text, p.Lines[i].Text) << file;
    }
  }
}

TEST(Voices, SubtitlesAndKaraoke) {
  store::Project p = duet();
  // SubRip keeps the text as it is; WebVTT names the voice.
  std::string srt = exports::toSRT(p, true, false);
  EXPECT_NE(srt.find("00:00:03,000\nAlpha\n\n2\n00:00:03,000 --> 00:00:05,000\nBravo\n"),
            std::string::npos)
      << srt;
  EXPECT_EQ(srt.find("קול"), std::string::npos);
  std::string vtt = exports::toVTT(p, true, false);
  EXPECT_NE(vtt.find("00:00:03.000\nAlpha\n\n"), std::string::npos) << vtt;
  EXPECT_NE(vtt.find("\n<v קול 1>Bravo\n"), std::string::npos) << vtt;
  EXPECT_NE(vtt.find("\n<v קול 2>שלום לך\nhello you\n"), std::string::npos) << vtt;
  EXPECT_NE(vtt.find("\n<v יחד>Echo\n"), std::string::npos) << vtt;
  auto back = lyrics::importLyrics(exports::toVTT(p, false, false), "a.vtt");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(voicesOf(back->Lines), voicesOf(p.Lines)) << "WebVTT reads its voices back";

  // A style per voice, and each line's event in its voice's style.
  std::string ass = exports::toASS(p);
  for (const char* style : {"Style: Lyrics,", "Style: Voice1,", "Style: Voice2,Arial,72,&H00FFD36F,",
                            "Style: Both,"}) {
    EXPECT_NE(ass.find(style), std::string::npos) << style << "\n" << ass;
  }
  EXPECT_LT(ass.find("Style: Both,"), ass.find("[Events]"));
  for (const char* event :
       {",Lyrics,,0,0,0,,{\\k200}Alpha\n", ",Voice1,,0,0,0,,{\\k200}Bravo\n",
        ",Voice2,,0,0,0,,{\\k100}Delta {\\k100}two\n", ",Both,,0,0,0,,{\\k200}Echo\n",
        ",Lyrics,,0,0,0,,{\\k200}Foxtrot\n"}) {
    EXPECT_NE(ass.find(event), std::string::npos) << event << "\n" << ass;
  }
  // A song without voices has the one style it always had.
  for (store::Line& l : p.Lines) l.Voice = store::kEveryone;
  EXPECT_EQ(exports::toASS(p).find("Style: Voice1"), std::string::npos);
}

// The plain sheet names the voice above each line where it changes.
TEST(Voices, TextSheetLabels) {
  EXPECT_EQ(exports::toTXT(duet(), false),
            "Duet\n\nAlpha\nקול 1:\nBravo\nקול 2:\nשלום לך\nDelta two\nיחד:\nEcho\nכולם:\nFoxtrot\n\n" +
                exports::creditLine() + "\n");
}

// The karaoke file as libass reads and draws it (ffmpeg's subtitles filter;
// mpv and VLC draw with the same library): a Hebrew line keeps its words in
// right-to-left order although each word has a command of its own, and the
// fill runs from the right.
#include <gtest/gtest.h>

#include "export/ass.h"
#include "export/text.h"
#include "support/fixtures.h"
#include "support/shell.h"
#include "support/temp_home.h"

namespace {

constexpr int kWidth = 960, kHeight = 540;

// The same look for both files, so that only the order of the words can
// differ: one font, white before and after the fill, aligned bottom left.
constexpr const char* kSameLook =
    "PlayResX=1920,PlayResY=1080,FontName=DejaVu Sans,FontSize=72,Bold=0,Outline=0,Shadow=0,"
    "Alignment=1,MarginL=40,MarginV=40,PrimaryColour=&H00FFFFFF,SecondaryColour=&H00FFFFFF";

// One frame at `at` seconds of `file` drawn over black, as `pixFmt` bytes;
// empty when ffmpeg fails.
std::string frame(const TempHome& home, const std::string& file, double at, const char* style,
                  const char* pixFmt, size_t bytesPerPixel) {
  std::string filter = "subtitles=" + file;
  if (style) filter += ":force_style='" + std::string(style) + "'";
  auto r = runShell("cd " + shellQuote(home.path()) +
                    " && ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=black:s=" +
                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":d=5 -ss " +
                    std::to_string(at) + " -vf \"" + filter + "\" -frames:v 1 -f rawvideo -pix_fmt " +
                    pixFmt + " - 2>/dev/null");
  return r.code == 0 && r.out.size() == kWidth * kHeight * bytesPerPixel ? r.out : "";
}

struct Box {
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// Where the text's ink lies in a grey frame.
Box inkBox(const std::string& grey) {
  Box b;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      if (static_cast<unsigned char>(grey[y * kWidth + x]) > 100) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
  }
  return b;
}

}  // namespace

TEST(KaraokeInPlayers, FfmpegReadsTheFile) {
  TempHome home;
  auto p = store::parseProject(wordFixture("song.json"));
  ASSERT_TRUE(p);
  writeTestFile(home / "song.ass", "\xEF\xBB\xBF" + exports::toASS(*p));
  auto r = runShell("ffmpeg -v error -i " + shellQuote(home / "song.ass") + " -f srt - 2>&1");
  ASSERT_EQ(r.code, 0) << r.out;
  // Every event, its times, and its words without the karaoke commands (the
  // style comes out as markup around them).
  auto cue = [&](const std::string& times) {
    size_t at = r.out.find(times + "\n");
    if (at == std::string::npos) return std::string();
    at += times.size() + 1;
    return r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_NE(cue("00:00:01,000 --> 00:00:03,500").find(">שלום לך עולם<"), std::string::npos)
      << r.out;
  EXPECT_NE(cue("00:00:04,000 --> 00:00:06,000").find(">No words \uFF5Bhere\uFF5D<"),
            std::string::npos)
      << r.out;
  EXPECT_NE(cue("00:01:00,000 --> 00:01:05,500").find(">בלי סוף<"), std::string::npos) << r.out;
  EXPECT_NE(cue("00:01:10,000 --> 00:01:13,000").find(">אחרון<"), std::string::npos) << r.out;
}

// The same Hebrew line drawn from the karaoke file and from a plain SubRip
// file covers the same pixels: the commands before each word do not reorder
// them. Then, halfway through the line, the words already sung (gold) are on
// the right of the ones still to come (white).
TEST(KaraokeInPlayers, AHebrewLineKeepsItsOrderAndFillsFromTheRight) {
  TempHome home;
  store::Project p;
  p.Lines = {{0, 4.5, "ימים ולילות שרים לך", ""}};
  p.Lines[0].Words = {0, 1, 2, 3};
  writeTestFile(home / "line.ass", exports::toASS(p));
  writeTestFile(home / "line.srt", exports::toSRT(p, false, false));

  std::string ass = frame(home, "line.ass", 4, kSameLook, "gray", 1);
  std::string srt = frame(home, "line.srt", 4, kSameLook, "gray", 1);
  ASSERT_FALSE(ass.empty() || srt.empty()) << "ffmpeg with libass is needed";
  Box a = inkBox(ass), s = inkBox(srt);
  ASSERT_GT(a.right, a.left) << "no text drawn";
  EXPECT_NEAR(a.left, s.left, 2);
  EXPECT_NEAR(a.right, s.right, 2);
  int ink = 0, differ = 0;
  for (size_t i = 0; i < ass.size(); i++) {
    int x = static_cast<unsigned char>(ass[i]), y = static_cast<unsigned char>(srt[i]);
    ink += x > 100 || y > 100;
    differ += std::abs(x - y) > 60;
  }
  EXPECT_LT(differ * 20, ink) << differ << " of " << ink << " pixels differ";

  // In the file's own colours, at 2.5 s: two words sung, two to come.
  std::string rgb = frame(home, "line.ass", 2.5, nullptr, "rgb24", 3);
  ASSERT_FALSE(rgb.empty());
  int goldLeft = kWidth, whiteRight = -1;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      auto px = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * kWidth + x) * 3;
      if (px[0] > 200 && px[1] > 200 && px[2] > 200) whiteRight = std::max(whiteRight, x);
      if (px[0] > 200 && px[1] > 150 && px[2] < 100) goldLeft = std::min(goldLeft, x);
    }
  }
  ASSERT_LT(goldLeft, kWidth) << "no word filled";
  ASSERT_GE(whiteRight, 0) << "no word waiting";
  EXPECT_LT(whiteRight, goldLeft);
}

// A duet's styles as libass draws them: after its fill, the second voice's
// line is sky blue and a line of both voices gold.
TEST(KaraokeInPlayers, EachVoiceInItsStylesColours) {
  TempHome home;
  store::Project p;
  p.Lines = {{0, 2, "Second voice", ""}, {3, 5, "Both voices", ""}};
  p.Lines[0].Voice = store::kVoice2;
  p.Lines[1].Voice = store::kBothVoices;
  writeTestFile(home / "duet.ass", exports::toASS(p));
  // The text's pixels at the end of each line, when its words are all sung.
  auto inked = [&](double at) {
    std::string rgb = frame(home, "duet.ass", at, nullptr, "rgb24", 3);
    int sky = 0, gold = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      auto px = reinterpret_cast<const unsigned char*>(rgb.data()) + i;
      sky += px[0] < 160 && px[1] > 170 && px[2] > 220;
      gold += px[0] > 220 && px[1] > 160 && px[2] < 100;
    }
    return std::pair{sky, gold};
  };
  auto [sky2, gold2] = inked(1.95);
  EXPECT_GT(sky2, 500) << "the second voice in sky blue";
  EXPECT_EQ(gold2, 0);
  auto [sky3, gold3] = inked(4.95);
  EXPECT_GT(gold3, 500) << "both voices in gold";
  EXPECT_EQ(sky3, 0);
}

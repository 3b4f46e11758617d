// Subtitle lines written with the right-to-left option, as libass draws them
// (ffmpeg's subtitles filter, the renderer of most players that get Hebrew
// wrong): the end of the line that a Hebrew reader expects on the left is
// drawn on the left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "export/text.h"
#include "support/shell.h"
#include "support/temp_home.h"

namespace {

constexpr int kWidth = 960, kHeight = 288;  // 288: the script height ffmpeg gives SubRip

// One frame with `line` as its only subtitle, aligned to the bottom left, in
// grey levels; empty when ffmpeg fails.
std::string frame(const TempHome& home, const std::string& line, bool forPlayers) {
  store::Project p;
  p.Lines = {{0, 5, line, ""}};
  std::string srt = home / "line.srt";
  writeTestFile(srt, exports::toSRT(p, false, false, forPlayers));
  auto r =
      runShell("cd " + shellQuote(home.path()) +
               " && ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=black:s=" +
               std::to_string(kWidth) + "x" + std::to_string(kHeight) +
               ":d=1 -vf \"subtitles=line.srt:force_style='FontName=DejaVu Sans,FontSize=32,"
               "Alignment=1,MarginL=20'\" -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
  return r.code == 0 && r.out.size() == size_t(kWidth * kHeight) ? r.out : "";
}

int leftmostInk(const std::string& img) {
  for (int x = 0; x < kWidth; x++) {
    for (int y = 0; y < kHeight; y++) {
      if (static_cast<unsigned char>(img[y * kWidth + x]) > 100) return x;
    }
  }
  return kWidth;
}

int rightmostInk(const std::string& img) {
  for (int x = kWidth - 1; x >= 0; x--) {
    for (int y = 0; y < kHeight; y++) {
      if (static_cast<unsigned char>(img[y * kWidth + x]) > 100) return x;
    }
  }
  return -1;
}

// Whether `part` (a piece of `whole`) is drawn on the left of `whole`: the
// left-aligned frames of the two then begin the same way, since the rest of
// `whole` was drawn to the right of `part`. Compared over the left half of
// `part`'s ink, allowing for the few edge pixels that glyph placement in
// fractions of a pixel shades differently.
bool drawnOnTheLeft(const std::string& whole, const std::string& part) {
  int from = leftmostInk(part), to = from + (rightmostInk(part) - from) / 2;
  int ink = 0, differ = 0;
  for (int x = from; x <= to; x++) {
    for (int y = 0; y < kHeight; y++) {
      int a = static_cast<unsigned char>(whole[y * kWidth + x]);
      int b = static_cast<unsigned char>(part[y * kWidth + x]);
      ink += a > 100 || b > 100;
      differ += std::abs(a - b) > 60;
    }
  }
  return ink > 0 && differ * 10 < ink;
}

}  // namespace

TEST(RightToLeftInPlayers, LibassDrawsTheMarkedLinesRightToLeft) {
  TempHome home;
  struct Case {
    std::string line, rest;  // the line, and the words its reader expects on the left
    bool plainRight;         // whether libass gets the line right without the option
  } cases[] = {
      {"שלום עולם!", "!", false},        // "!" belongs on the left
      {"3 דקות ו-20 שניות", "דקות ו-20 שניות", false},  // the 3 on the right
      {"OK, שלום", "שלום", false},       // the Latin word on the right
      {"ימים ולילות", "ולילות", true},   // plain Hebrew needs no help
  };
  for (const Case& c : cases) {
    for (bool forPlayers : {true, false}) {
      SCOPED_TRACE(c.line + (forPlayers ? " with the option" : " without"));
      std::string whole = frame(home, c.line, forPlayers);
      std::string rest = frame(home, c.rest, forPlayers);
      ASSERT_FALSE(whole.empty() || rest.empty()) << "ffmpeg with libass is needed";
      EXPECT_EQ(drawnOnTheLeft(whole, rest), forPlayers || c.plainRight);
    }
  }
}

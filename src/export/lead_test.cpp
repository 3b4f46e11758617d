/*
 * Checks the shift at two levels: single lines passed straight to `earlierBy`, then whole songs
 * through `exportSong`, whose files are read back as text. The second test exports one song
 * without a lead and with half a second, so a difference between the two files comes from the
 * lead.
 */
#include "export/lead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "export/export_file.h"
#include "platform/files.h"
#include "support/temp_home.h"

namespace {

store::Line line(double start, double end, std::vector<double> words = {}) {
  store::Line l;
  l.Start = start;
  l.End = end;
  // Two words to match the two word times per line in the export test; with times that do not fit
  // the text, elrc would carry no word tags to look for.
  l.Text = words.empty() ? "שורה" : "שתי מילים";
  l.Words = std::move(words);
  return l;
}

// An unreadable file comes back as empty text, in which no expected stamp can be found.
std::string fileText(const std::string& path) {
  auto data = platform::readFile(path);
  return data ? *data : std::string();
}

}  // namespace

TEST(EarlierBy, MovesEveryTimeAndStopsAtZero) {
  // A lead of 9 is held at 1.5, so 5 to 7 becomes 3.5 to 5.5. Words that fall to 0 together, as
  // 0.5 and 0.8 do under a lead of 1, stay separate entries.
  struct Case {
    double lead;
    store::Line in;
    double start, end;
    std::vector<double> words;
  } cases[] = {
      {0.5, line(10, 12), 9.5, 11.5, {}},
      {0.5, line(0.3, 2), 0, 1.5, {}},                      // a start held at 0
      {0.5, line(4, 0), 3.5, 0, {}},                        // no end given stays none
      {1.0, line(5, 7, {5, 6.2}), 4, 6, {4, 5.2}},          // words move with their line
      {1.0, line(0.5, 3, {0.5, 0.8, 2}), 0, 2, {0, 0, 1}},  // word times at 0 too
      {0, line(5, 7, {5, 6}), 5, 7, {5, 6}},                // off
      {-2, line(5, 7), 5, 7, {}},                           // never later
      {9, line(5, 7), 3.5, 5.5, {}},                        // held at the largest lead
      {NAN, line(5, 7), 5, 7, {}},
  };
  for (const Case& c : cases) {
    auto out = exports::earlierBy({c.in}, c.lead);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].Start, c.start) << c.lead << " " << c.in.Start;
    EXPECT_DOUBLE_EQ(out[0].End, c.end) << c.lead << " " << c.in.Start;
    // Stops here on a mismatch, since the loop below indexes by the expected count.
    ASSERT_EQ(out[0].Words.size(), c.words.size());
    for (size_t k = 0; k < c.words.size(); k++) EXPECT_DOUBLE_EQ(out[0].Words[k], c.words[k]) << k;
    EXPECT_EQ(out[0].Text, c.in.Text);
  }
}

// The timed kinds write their times earlier; the sheets, and the song
// itself, are as they were.
TEST(EarlierBy, OnlyTimedExportsTakeTheLead) {
  TempHome home;
  store::Project p;
  p.ID = "0123456789abcdef";
  p.Title = "שיר";
  p.Lines = {line(10, 12, {10, 11}), line(14, 16, {14, 15})};
  struct Case {
    std::string_view kind, plain, early;
  } cases[] = {
      {"srt", "00:00:10,000 --> 00:00:12,000", "00:00:09,500 --> 00:00:11,500"},
      {"vtt", "00:00:14.000 --> 00:00:16.000", "00:00:13.500 --> 00:00:15.500"},
      {"lrc", "[00:10.00]", "[00:09.50]"},
      {"elrc", "<00:11.00>", "<00:10.50>"},
      {"ass", "Dialogue: 0,0:00:10.00,0:00:12.00", "Dialogue: 0,0:00:09.50,0:00:11.50"},
  };
  for (const Case& c : cases) {
    auto plain = exports::exportSong(p, c.kind, {}, "");
    auto early = exports::exportSong(p, c.kind, {.lead = 0.5}, "");
    ASSERT_TRUE(plain && early) << c.kind;
    std::string a = fileText(plain->path), b = fileText(early->path);
    EXPECT_NE(a.find(c.plain), std::string::npos) << c.kind << "\n" << a;
    // The old stamp must be gone as well: elrc's word at 11 moves to 10.5, and no other shifted
    // time lands on 11.
    EXPECT_EQ(b.find(c.plain), std::string::npos) << c.kind << "\n" << b;
    EXPECT_NE(b.find(c.early), std::string::npos) << c.kind << "\n" << b;
  }
  // Compared whole, so docx must also give the same bytes on two runs.
  for (std::string_view kind : {"txt", "docx"}) {
    auto plain = exports::exportSong(p, kind, {}, "");
    auto early = exports::exportSong(p, kind, {.lead = 0.5}, "");
    ASSERT_TRUE(plain && early) << kind;
    EXPECT_EQ(fileText(plain->path), fileText(early->path)) << kind;
  }
  EXPECT_DOUBLE_EQ(p.Lines[0].Start, 10);
  EXPECT_DOUBLE_EQ(p.Lines[0].Words[1], 11);
}

#include "export/breaks.h"

#include <gtest/gtest.h>

#include <charconv>

#include "export/export_file.h"
#include "support/temp_home.h"

namespace {

std::string num(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "start-end text" per line, one space apart.
std::string describe(const std::vector<store::Line>& lines) {
  std::string out;
  for (const store::Line& l : lines) {
    if (!out.empty()) out += " | ";
    out += num(l.Start) + "-" + num(l.End) + " " + l.Text;
  }
  return out;
}

store::Line line(double start, double end, const char* text) { return {start, end, text, ""}; }

}  // namespace

// A break fills a gap of more than 15 s, from a second after the line before
// it to a second before the next; the end of a line without one comes from
// the save rule.
TEST(Breaks, FillEachLongGap) {
  struct Case {
    const char* what;
    std::vector<store::Line> lines;
    std::string want;
  } cases[] = {
      {"a gap of exactly 15 s is none",
       {line(10, 14, "a"), line(29, 31, "b")}, "10-14 a | 29-31 b"},
      {"15.01 s is one",
       {line(10, 14, "a"), line(29.01, 31, "b")}, "10-14 a | 15-28.01 ♪ | 29.01-31 b"},
      {"decimals that come out a hair over 15 s",
       {line(10, 20.1, "a"), line(35.1, 37, "b")}, "10-20.1 a | 35.1-37 b"},
      {"a line without an end ends by the save rule (8 s before a long gap)",
       {line(10, 0, "a"), line(40, 42, "b")}, "10-18 a | 19-39 ♪ | 40-42 b"},
      {"an empty line in the gap ends the line, one inside the break goes",
       {line(10, 12, "a"), line(12.8, 0, ""), line(20, 0, ""), line(40, 42, "b")},
       "10-12 a | 12.8-20  | 13-39 ♪ | 40-42 b"},
      {"in time order, lines without a time and before the first line left out",
       {line(50, 52, "c"), line(30, 32, "b"), line(0, 0, "untimed"), line(1, 3, "a")},
       "1-3 a | 4-29 ♪ | 30-32 b | 33-49 ♪ | 50-52 c"},
      {"the break waits for the last of lines sung together",
       {{1, 40, "long", "", false, false, true}, line(1, 4, "short"), line(60, 62, "b")},
       "1-40 long | 1-4 short | 41-59 ♪ | 60-62 b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(exports::withBreaks(c.lines)), c.want) << c.what;
  }
  // Without a break the lines are the song's own, order and all.
  std::vector<store::Line> none = {line(5, 7, "b"), line(1, 3, "a")};
  EXPECT_EQ(describe(exports::withBreaks(none)), describe(none));
}

// The choice puts a "♪" line in every timed kind, each in its own form, and
// nowhere else; without it no kind writes one.
TEST(Breaks, EveryTimedKindWritesThemWhenChosen) {
  TempHome home;
  store::Project p;
  p.ID = "00000000aaaaaaaa";
  p.Title = "Breaks";
  p.Lines = {line(10, 14, "a"), line(29.01, 31, "b")};
  p.Lines[1].Words = {29.01};
  struct Case {
    std::string_view kind;
    std::string want;  // "" for a kind that never writes one
  } cases[] = {
      {"srt", "\n2\n00:00:15,000 --> 00:00:28,010\n♪\n"},
      {"vtt", "\n00:00:15.000 --> 00:00:28.010\n♪\n"},
      {"lrc", "[00:10.00]a\n[00:15.00]♪\n[00:29.01]b\n"},
      {"elrc", "[00:15.00]♪\n[00:29.01]<00:29.01>b\n"},
      {"ass", "Dialogue: 0,0:00:15.00,0:00:28.01,Lyrics,,0,0,0,,{\\k1301}♪\n"},
      {"txt", ""},
  };
  for (const Case& c : cases) {
    for (bool breaks : {false, true}) {
      auto done = exports::exportSong(p, c.kind, {.breaks = breaks}, "");
      ASSERT_TRUE(done) << c.kind << ": " << done.error().message;
      std::string file = readTestFile(done->path);
      if (breaks && !c.want.empty()) {
        EXPECT_NE(file.find(c.want), std::string::npos) << c.kind << ":\n" << file;
      } else {
        EXPECT_EQ(file.find("♪"), std::string::npos) << c.kind << " " << breaks << ":\n" << file;
      }
    }
  }
}

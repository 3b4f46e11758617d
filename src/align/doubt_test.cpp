/*
 * Feeds short lists of lines to `markDoubts` and compares all the resulting `Check` values, in
 * order, with the expected ones.
 */
#include "align/doubt.h"

#include <gtest/gtest.h>

namespace {

// Lines left with the default text share the same words, so only their times keep them from
// counting as repeats.
store::Line line(double start, double end, std::string text = "שורה", bool check = false) {
  return store::Line{.Start = start, .End = end, .Text = std::move(text), .Check = check};
}

}  // namespace

TEST(MarkDoubts, PlainRules) {
  struct Case {
    const char* what;
    std::vector<store::Line> lines;
    std::vector<bool> want;
  } cases[] = {
      {"clean", {line(0, 3, "א"), line(3, 6, "ב"), line(6.5, 9, "ג")}, {false, false, false}},
      {"starts before the line above", {line(5, 5.5), line(4.8, 9)}, {false, true}},
      {"shorter than 0.3 s", {line(1, 1.29), line(2, 2.3), line(4.0, 4.3)}, {true, false, false}},
      {"no length at all", {line(1, 1)}, {true}},
      {"longer than 15 s", {line(0, 15), line(15, 30.01)}, {false, true}},
      {"overlaps the next by more than 1 s",
       {line(0, 4), line(3, 6), line(4.9, 8)},
       {false, true, false}},
      {"repeats the line above",
       {line(2, 2.8, "לה"), line(2, 2.8, "לה"), line(2, 2.8, "לו")},
       {false, true, false}},
      {"same words, other times", {line(2, 5, "לה"), line(5, 8, "לה")}, {false, false}},
      {"a mark stays", {line(0, 3, "א", true), line(3, 6)}, {true, false}},
      {"no lines", {}, {}},
  };
  // Not const, since `markDoubts` sets the marks in place.
  for (auto& c : cases) {
    align::markDoubts(c.lines);
    std::vector<bool> got;
    for (const store::Line& l : c.lines) got.push_back(l.Check);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

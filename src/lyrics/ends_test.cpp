#include "lyrics/ends.h"

#include <gtest/gtest.h>

TEST(TidyEnds, AsTheSongViewDoes) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> in, want;  // start, end
  } cases[] = {
      {"no end: up to the next start, the last gets 4 s",
       {{1, 0}, {3, 0}}, {{1, 3}, {3, 7}}},
      {"a gap under 0.6 s closes; 0.6 s stays",
       {{1, 2.5}, {3, 3.4}, {4, 5}}, {{1, 3}, {3, 3.4}, {4, 5}}},
      {"overlap cut back", {{1, 9}, {5, 6}}, {{1, 5}, {5, 6}}},
      {"a long line before a long gap keeps 8 s", {{10, 30}, {40, 42}}, {{10, 18}, {40, 42}}},
      {"a next line at the same time: rule 2 only", {{5, 0}, {5, 6}}, {{5, 9}, {5, 6}}},
      {"4 s rounded to a tenth", {{1.26, 0}}, {{1.26, 5.3}}},
  };
  for (const Case& c : cases) {
    std::vector<store::Line> lines;
    for (auto [s, e] : c.in) lines.push_back({s, e, "x", ""});
    lyrics::tidyEnds(lines);
    std::vector<std::pair<double, double>> got;
    for (const store::Line& l : lines) got.emplace_back(l.Start, l.End);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(TidyEnds, StanzaLastLineEndsByItsLetters) {
  struct Case {
    const char* what;
    double end;          // of the first line, whose next line begins a stanza at 20 s
    std::string text;
    double want;
  } cases[] = {
      // 14 letters at 7 a second: 2 s, not the 10 s to the next stanza.
      {"no end: by its letters", 0, "שלום לך ארץ נהדרת", 12},
      {"an end set stays", 14.5, "שלום לך ארץ נהדרת", 14.5},
      {"a few letters last a second", 0, "הו", 11},
      {"never past the next stanza", 0, std::string(200, 'a'), 20},
  };
  for (const Case& c : cases) {
    std::vector<store::Line> lines{{10, c.end, c.text, ""}, {20, 22, "x", ""}};
    lines[1].Stanza = true;
    lyrics::tidyEnds(lines);
    EXPECT_DOUBLE_EQ(lines[0].End, c.want) << c.what;
  }
  // Without the stanza the line runs into the next one, as before.
  std::vector<store::Line> plain{{10, 0, "שלום לך ארץ נהדרת", ""}, {20, 22, "x", ""}};
  lyrics::tidyEnds(plain);
  EXPECT_EQ(plain[0].End, 20);
}

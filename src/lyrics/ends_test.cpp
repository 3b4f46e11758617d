#include "lyrics/ends.h"

#include <gtest/gtest.h>

#include "support/rule_tables.h"

// The table is the page's too: the song view tidies ends by it before a save.
TEST(TidyEnds, AsTheSongViewDoes) {
  for (const auto& c : ruleCases("end_rule.json")) {
    std::vector<store::Line> lines = tableLines(c["lines"]);
    lyrics::tidyEnds(lines);
    std::vector<double> ends;
    std::vector<bool> given;
    for (const store::Line& l : lines) {
      ends.push_back(l.End);
      given.push_back(l.EndSet);
    }
    EXPECT_EQ(ends, c["ends"].get<std::vector<double>>()) << c["what"].get<std::string>();
    if (c.contains("endSet")) {
      EXPECT_EQ(given, c["endSet"].get<std::vector<bool>>()) << c["what"].get<std::string>();
    }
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

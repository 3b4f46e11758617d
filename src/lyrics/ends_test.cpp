#include "lyrics/ends.h"

#include <gtest/gtest.h>

#include "support/rule_tables.h"

// The table is the page's too: the song view tidies ends by it before a save.
TEST(TidyEnds, AsTheSongViewDoes) {
  for (const auto& c : ruleCases("end_rule.json")) {
    std::vector<store::Line> lines = tableLines(c["lines"]);
    lyrics::tidyEnds(lines);
    std::vector<double> ends;
    for (const store::Line& l : lines) ends.push_back(l.End);
    EXPECT_EQ(ends, c["ends"].get<std::vector<double>>()) << c["what"].get<std::string>();
  }
}

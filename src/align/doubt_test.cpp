#include "align/doubt.h"

#include <gtest/gtest.h>

#include "support/rule_tables.h"

// The table is shared with the page, which shows its own reasons beside the
// same lines (a line's mark, its start, its length).
TEST(MarkDoubts, PlainRules) {
  for (const auto& c : ruleCases("doubt_marks.json")) {
    std::vector<store::Line> lines = tableLines(c["lines"]);
    align::markDoubts(lines);
    std::vector<bool> got;
    for (const store::Line& l : lines) got.push_back(l.Check);
    EXPECT_EQ(got, c["server"].get<std::vector<bool>>()) << c["what"].get<std::string>();
  }

  std::vector<store::Line> none;
  align::markDoubts(none);
  EXPECT_TRUE(none.empty());
}

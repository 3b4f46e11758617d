/*
 * Checks `untimedLines` against a table of start times, and the cue ends from `timedLines` through
 * the SRT text made of them, where lines with the same start share one numbered block.
 */
#include "export/cue_order.h"

#include <gtest/gtest.h>

#include "export/text.h"

namespace {

std::vector<store::Line> at(std::vector<double> starts) {
  std::vector<store::Line> lines;
  for (double s : starts) lines.push_back({s, s + 1, "x", ""});
  return lines;
}

}  // namespace

TEST(UntimedLines, ALineAtZeroBelowALaterStartHasNoTimeYet) {
  struct Case {
    std::vector<double> starts;
    std::vector<bool> untimed;
  } cases[] = {
      {{0, 0, 0}, {true, true, true}},  // pasted lyrics before the first tap
      {{0}, {false}},                   // one line at the very start is timed
      {{0, 0, 5}, {false, false, false}},
      {{0, 10, 0, 30}, {false, false, true, false}},
      {{12, 0, 0}, {false, true, true}},  // taps ended half way
      {{12, 5}, {false, false}},          // out of order, but timed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exports::untimedLines(at(c.starts)), c.untimed) << ::testing::PrintToString(c.starts);
  }
}

TEST(TimedLines, LinesThatStartTogetherShareACueAndALineWithoutAnEndGetsOne) {
  store::Project p;
  // Line a is cut from 9 to 8, where c starts; b's own end is 7, yet the block it shares runs to
  // 8. With no usable end, c lasts until d at 12, and d, the last, until 12 + 3 = 15.
  p.Lines = {{5, 9, "a", ""}, {5, 7, "b", ""}, {8, 0, "c", ""}, {12, 0, "d", ""}};
  EXPECT_EQ(exports::toSRT(p, false, false),
            "1\n00:00:05,000 --> 00:00:08,000\na\nb\n\n"
            "2\n00:00:08,000 --> 00:00:12,000\nc\n\n"
            "3\n00:00:12,000 --> 00:00:15,000\nd\n\n");
}

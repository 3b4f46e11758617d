/*
 * Marks lines with doubtful timing or an exact repeat, comparing each with its neighbours in one
 * pass.
 */
#include "align/doubt.h"

namespace align {

namespace {

constexpr double kShortest = 0.3, kLongest = 15, kOverlap = 1;
// Times are decimals held in binary: 4.3 - 4.0 is a hair under 0.3.
constexpr double kSlack = 1e-9;

}  // namespace

void markDoubts(std::vector<store::Line>& lines) {
  for (size_t i = 0; i < lines.size(); i++) {
    store::Line& l = lines[i];
    double length = l.End - l.Start;
    bool doubt = length < kShortest - kSlack || length > kLongest + kSlack;
    // An end at 5.0 with the next start at 4.0 passes; an end at 5.1 marks this line.
    if (i + 1 < lines.size() && l.End - lines[i + 1].Start > kOverlap + kSlack) doubt = true;
    if (i > 0) {
      const store::Line& above = lines[i - 1];
      if (l.Start < above.Start) doubt = true;
      if (l.Text == above.Text && l.Start == above.Start && l.End == above.End) doubt = true;
    }
    // The flag is only set, so an earlier mark stays.
    if (doubt) l.Check = true;
  }
}

}  // namespace align

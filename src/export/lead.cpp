/*
 * Shifts a copy of the lines toward zero by a lead first forced into range, leaving the caller's
 * lines alone.
 */
#include "export/lead.h"

#include <algorithm>
#include <cmath>

namespace exports {

namespace {

double earlier(double t, double lead) { return std::max(0.0, t - lead); }

}  // namespace

std::vector<store::Line> earlierBy(const std::vector<store::Line>& lines, double lead) {
  // Written negated because NaN fails every comparison and so lands here too.
  if (!(lead > 0)) lead = 0;
  lead = std::min(lead, kMaxLead);
  std::vector<store::Line> out = lines;
  if (lead == 0) return out;
  for (store::Line& l : out) {
    l.Start = earlier(l.Start, lead);
    if (l.End > 0) l.End = earlier(l.End, lead);
    for (double& w : l.Words) w = earlier(w, lead);
  }
  return out;
}

}  // namespace exports

// Times written earlier than the song's own: a singer reads each line a
// moment before it is sung. Only the timed exports take it; the stored lines
// never change.
#pragma once

#include <vector>

#include "store/project.h"

namespace exports {

// The most an export may write its times earlier, in seconds (the page's
// largest lead-in).
inline constexpr double kMaxLead = 1.5;

// `lines` with every start, end and word time `lead` seconds earlier, none
// below 0. An end of 0 (none given) stays 0. A `lead` outside 0 to
// `kMaxLead`, or not a number, is held within it (NaN counts as 0).
std::vector<store::Line> earlierBy(const std::vector<store::Line>& lines, double lead);

}  // namespace exports

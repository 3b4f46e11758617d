// Instrumental breaks in the timed exports: a "♪" line where the singing
// stops for a while, so that a screen showing the lyrics says so instead of
// going blank.
#pragma once

#include <string_view>
#include <vector>

#include "store/project.h"

namespace exports {

// A break is a gap longer than this between two lines.
inline constexpr double kBreakGap = 15;
// Its line begins this long after the line before it ends and ends this long
// before the next line starts.
inline constexpr double kBreakMargin = 1;
inline constexpr std::string_view kBreakText = "\u266A";  // ♪

// The lines a timed export writes with the breaks filled in: the timed lines
// in time order (`timedLines`: lines without a time left out), their ends as
// the save rule gives them (`lyrics::tidyEnds`, which a stored song's lines
// already follow; a line without an end is thus ended by it), and a line of
// `kBreakText` in each gap of more than `kBreakGap` seconds between the end
// of a line that shows something and the start of the next such line, from
// `kBreakMargin` after the one to `kBreakMargin` before the other. Empty
// lines inside that span (which would only end the break) are left out.
// Gives `lines` unchanged when the song has no such gap.
std::vector<store::Line> withBreaks(const std::vector<store::Line>& lines);

}  // namespace exports

// Which lines a timed export (subtitles, LRC, karaoke) writes, and when each
// is shown: lines without a time are left out, the rest go in time order, and
// no line is shown past the start of a later one.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "store/project.h"

namespace exports {

// Whether each line still has no time: every line while all of them start at
// 0 (pasted lyrics before the first tap; a song of one line at 0 is timed),
// otherwise a line at 0 below a line that starts later (taps ended half way
// leave the lines they did not reach at 0).
std::vector<bool> untimedLines(const std::vector<store::Line>& lines);

// One line as a timed export shows it.
struct Cue {
  const store::Line* line;
  size_t index;  // in the song's lines, from 0
  double start;
  double end;    // after `start`, and no later than the next later start
};

struct TimedLines {
  // The timed lines by start, lines that start together in their stored
  // order. A cue ends at the line's end, or at the next later start when that
  // comes first; a line with no usable end is shown until the next later
  // start, or for `kShownWithoutEnd` seconds after the last one.
  std::vector<Cue> cues;
  size_t untimed = 0;  // lines left out for having no time yet
  // The places where the stored order disagrees with the times: line `first`
  // starts after line `second`, the next timed line below it (both numbered
  // from 1, as the editor shows them).
  std::vector<std::pair<size_t, size_t>> outOfOrder;
};

// How long a line with no usable end is shown when no later line ends it.
inline constexpr double kShownWithoutEnd = 3;

TimedLines timedLines(const std::vector<store::Line>& lines);

}  // namespace exports

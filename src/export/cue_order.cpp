/*
 * Picks out the lines that have a time and settles when each is on screen. The work runs in three
 * passes: stored order, to drop untimed lines and note where times run backwards; a stable sort by
 * start; then last to first, to settle the ends. Disorder must be noted before the sort hides it,
 * and the ends need sorted starts.
 */
#include "export/cue_order.h"

#include <algorithm>

namespace exports {

std::vector<bool> untimedLines(const std::vector<store::Line>& lines) {
  std::vector<bool> untimed(lines.size(), false);
  bool allAtZero =
      std::all_of(lines.begin(), lines.end(), [](const store::Line& l) { return !(l.Start > 0); });
  if (allAtZero) {
    if (lines.size() > 1) untimed.assign(lines.size(), true);
    return untimed;
  }
  bool laterAbove = false;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].Start > 0) {
      laterAbove = true;
    } else if (laterAbove) {
      untimed[i] = true;
    }
  }
  return untimed;
}

TimedLines timedLines(const std::vector<store::Line>& lines) {
  TimedLines out;
  std::vector<bool> untimed = untimedLines(lines);
  size_t previous = lines.size();  // the timed line above, none yet
  for (size_t i = 0; i < lines.size(); i++) {
    if (untimed[i]) {
      out.untimed++;
      continue;
    }
    if (previous < lines.size() && lines[previous].Start > lines[i].Start) {
      out.outOfOrder.emplace_back(previous + 1, i + 1);
    }
    previous = i;
    // The cue points into `lines`, which must outlive the result.
    out.cues.push_back({&lines[i], i, lines[i].Start, lines[i].End});
  }
  std::stable_sort(out.cues.begin(), out.cues.end(),
                   [](const Cue& a, const Cue& b) { return a.start < b.start; });
  // From the bottom up, so that each cue knows the next later start.
  double nextStart = -1;  // none yet
  for (size_t k = out.cues.size(); k-- > 0;) {
    Cue& c = out.cues[k];
    bool later = nextStart > c.start;
    if (!(c.end > c.start)) c.end = later ? nextStart : c.start + kShownWithoutEnd;
    if (later && c.end > nextStart) c.end = nextStart;
    // Moves only once the cue above starts earlier, so cues starting together share one limit:
    // with starts 5, 5, 8 both fives see 8.
    if (k == 0 || out.cues[k - 1].start < c.start) nextStart = c.start;
  }
  return out;
}

}  // namespace exports

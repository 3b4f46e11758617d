#include "export/breaks.h"

#include <algorithm>

#include "base/utf8.h"
#include "export/cue_order.h"
#include "lyrics/ends.h"

namespace exports {

namespace {

// Times are decimals held in binary: 35.1 - 20.1 is a hair over 15.
constexpr double kSlack = 1e-9;

bool showsSomething(const store::Line& l) {
  return !base::utf8::trimSpace(l.Text).empty() || !base::utf8::trimSpace(l.Trans).empty();
}

}  // namespace

std::vector<store::Line> withBreaks(const std::vector<store::Line>& lines) {
  std::vector<store::Line> timed;
  for (const Cue& c : timedLines(lines).cues) timed.push_back(*c.line);
  lyrics::tidyEnds(timed);

  std::vector<store::Line> out;
  out.reserve(timed.size() + 8);
  bool any = false;
  // Whether a line that shows something came yet, when the last of them
  // leaves the screen (a line without an end at its start), and where the
  // empty lines after the last one begin in `out`.
  bool sung = false;
  double reach = 0;
  size_t held = 0;
  for (const store::Line& l : timed) {
    if (!showsSomething(l)) {
      out.push_back(l);
      continue;
    }
    if (sung) {
      double from = reach;
      if (l.Start - from > kBreakGap + kSlack) {
        store::Line gap;
        gap.Start = from + kBreakMargin;
        gap.End = l.Start - kBreakMargin;
        gap.Text = std::string(kBreakText);
        gap.EndSet = true;
        // Empty lines that would end the break early go.
        size_t keep = held;
        while (keep < out.size() && out[keep].Start < gap.Start) keep++;
        out.resize(keep);
        out.push_back(std::move(gap));
        any = true;
      }
    }
    out.push_back(l);
    reach = std::max(sung ? reach : l.Start, std::max(l.Start, l.End));
    sung = true;
    held = out.size();
  }
  if (!any) return lines;
  return out;
}

}  // namespace exports

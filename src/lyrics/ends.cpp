/*
 * Settles the end of each line, in place and from the top, out of its own start and the start of
 * the line below. fillEnds only marks which ends count as given, then hands over to tidyEnds,
 * which reads those marks and clears the ones that do not hold.
 */
#include "lyrics/ends.h"

#include <algorithm>
#include <cmath>

#include "store/word_times.h"

namespace lyrics {

namespace {

constexpr double kEps = 1e-9;  // slack for times written with tenths, as the page has it

// To a tenth, halves up (the page's Math.round).
double round1(double v) { return std::floor(v * 10 + 0.5) / 10; }

}  // namespace

void tidyEnds(std::vector<store::Line>& lines) {
  for (size_t i = 0; i < lines.size(); i++) {
    store::Line& l = lines[i];
    const store::Line* nx = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
    bool before = nx && nx->Start > l.Start;
    if (l.EndSet && l.End > l.Start) {
      if (before && l.End > nx->Start) l.End = nx->Start;
      continue;
    }
    l.EndSet = false;
    if (before && nx->Stanza && l.End <= l.Start) {
      l.End = std::min(nx->Start, round1(l.Start + store::sungLength(l.Text)));
    }
    // The slack keeps a gap written as 0.6 s from counting as shorter through floating-point
    // error.
    if (before && (l.End > nx->Start || l.End <= l.Start || nx->Start - l.End < 0.6 - kEps)) {
      l.End = nx->Start;
    }
    if (l.End <= l.Start) l.End = round1(l.Start + 4);
    if (before && l.End - l.Start > 12 + kEps && nx->Start - l.Start > 12 + kEps) {
      l.End = round1(l.Start + 8);
    }
  }
}

void fillEnds(std::vector<store::Line>& lines) {
  for (store::Line& l : lines) l.EndSet = l.End > l.Start;
  tidyEnds(lines);
}

}  // namespace lyrics

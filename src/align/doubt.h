// The plain rules that put a transcribed line in doubt, whatever produced it.
#pragma once

#include <vector>

#include "store/project.h"

namespace align {

// Sets `Check` on every line that starts before the line above it, lasts less
// than 0.3 s or more than 15 s, overlaps the next line by more than 1 s, or
// repeats the line above with the same text and the same times. Clears no
// mark.
void markDoubts(std::vector<store::Line>& lines);

}  // namespace align

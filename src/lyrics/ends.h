// The end rule the song view applies before every save, for lines that come
// from elsewhere (an imported file) and reach the page already tidied.
// A line whose end was given (EndSet) keeps it, cut back only to the next
// line's start where it runs past it; a given end that no longer comes after
// its line's start is given no more, and the rule below applies to it.
#pragma once

#include <vector>

#include "store/project.h"

namespace lyrics {

// Line by line from the top, nx being the line below:
// 0. when nx starts later and begins a stanza, and this line does not end
//    after it starts: start + `store::sungLength` (to a tenth), at most nx's
//    start, so that a stanza's last line does not stay through the break;
// 1. when nx starts later and this line ends after nx starts, does not end
//    after it starts, or ends less than 0.6 s before nx: it ends where nx starts;
// 2. when it still does not end after it starts: start + 4 s (to a tenth);
// 3. when nx starts later, the line lasts over 12 s and nx starts over 12 s
//    after it: start + 8 s (to a tenth).
// A line followed by one that starts no later gets rule 2 only.
void tidyEnds(std::vector<store::Line>& lines);

// For a file that gives its own ends (SubRip, WebVTT): every end after its
// line's start counts as given (EndSet), then `tidyEnds`.
void fillEnds(std::vector<store::Line>& lines);

}  // namespace lyrics

// Where lines end. Three end rules are in use, each applied in one place:
//
// - The save rule (`tidyEnds` below): the rule every stored song's lines
//   follow. The song view applies it to the copy of its lines that every
//   save sends and to the ends it shows, plays and measures, leaving its
//   lines as the user made them (fixEnds in the page's editor.js, read
//   through ends.js's shownEnds: a second implementation of the same rule,
//   held to this one by shared case tables); here it is applied to the
//   lines of an imported LRC file, which reach the page already tidied. A
//   line whose end was given (EndSet: by a file, typed, or set while
//   tapping) keeps it, cut back only to the next line's start where it runs
//   past it; a given end that no longer comes after its line's start is
//   given no more, and the rule applies to it.
// - The file rule (`fillEnds` below): the save rule for a file that gives its
//   own ends (SubRip, WebVTT), whose ends after the line's start are kept.
// - The transcription rule (gemini::tidy, gemini/transcribe.h): a line the model
//   gave no end after its start ends 3 s after it, every line at the latest
//   where the next begins. Its lines meet the save rule at the first save.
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

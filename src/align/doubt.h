// The plain rules that put a transcribed line in doubt, whatever produced it.
#pragma once

#include <string_view>
#include <vector>

#include "store/project.h"

namespace align {

// Sets `Check` on every line that starts before the line above it, lasts less
// than 0.3 s or more than 15 s, overlaps the next line by more than 1 s,
// repeats the line above with the same text and the same times, is much
// denser than the song's others (`denseLines`), or is no lyric at all but a
// thanks or a stage note (`isStageNote`). Clears no mark.
void markDoubts(std::vector<store::Line>& lines);

// Sets `Check` by the song's stored peaks (store/peaks.h, already checked):
// on a line that starts after the sound ends, and on any other line, but a
// stanza's first, after a gap of more than 6 s without lines in which the
// sound is loud all through (`loudGap`). Peaks that are not whole change
// nothing. Clears no mark.
void markSoundDoubts(std::vector<store::Line>& lines, std::string_view peaks);

// Whether each line sings more than twice the letters a second of the
// song's middle line (the median), with at least 8 letters of its own;
// none is when fewer than 4 lines have both letters and a length.
std::vector<bool> denseLines(const std::vector<store::Line>& lines);

// A line that is only a thanks ("Thank you, goodnight!", "תודה רבה"), a
// note in square brackets ("[מוזיקה]"), or one in round brackets or bare
// made of stage words only ("(instrumental)").
bool isStageNote(std::string_view text);

}  // namespace align

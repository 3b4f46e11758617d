// Pasted lyrics hold: when the user gave the words of the song, the lines
// stored from a transcription carry exactly those words, in that order,
// whatever the model answered. The model's answer only lends its times.
// Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/project.h"

namespace align {

// The lines of pasted lyrics as the user sees them when timing by hand: the
// text cut at line breaks, each line trimmed, empty ones dropped.
std::vector<std::string> pastedLines(std::string_view lyrics);

// Lines that carry exactly `pasted`, timed from `model` (ordered by start, as
// the clean-up of an answer leaves them). Words are paired as `matchWords`
// pairs their keys (`wordKey`).
//
// - Each pasted line becomes one line. It becomes several only where the
//   model split it and its pieces together hold exactly its words, in order;
//   each piece then has the times and translation of its model line.
// - A line starts where the model line holding its first paired word starts,
//   or inside that line in proportion to word position when it begins
//   mid-way (its unpaired first words counted too); its end likewise.
// - A line with no paired word is given the time between its neighbours in
//   proportion to its letters. With no pair at all, the lines lie 4 s apart
//   from 0.
// - A line takes the translation of a model line only when the two hold each
//   other's paired words and no other line's.
// - `Check` is set on every line whose start or end was not a model line's
//   own start or end, or was moved so that starts never go backwards.
//
// Starts never go backwards and no end lies before its start.
std::vector<store::Line> fitToLyrics(const std::vector<std::string>& pasted,
                                     const std::vector<store::Line>& model);

// The lines a transcription stores: the model's `answer` fitted to the pasted
// `lyrics` when they hold any line (times on whole milliseconds, and a stanza
// begun at each line that followed a blank line), then every line in doubt
// marked (`markDoubts`).
std::vector<store::Line> linesToStore(std::string_view lyrics, std::vector<store::Line> answer);

}  // namespace align

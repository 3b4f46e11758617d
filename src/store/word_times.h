// Word times: when each word of a line begins. A layer over the line's own
// times that a song may or may not have; a line without them is timed as a
// whole.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "store/project.h"

namespace store {

// The shortest time the estimate gives a word, in seconds.
inline constexpr double kMinWordTime = 0.15;

// The words of a line's text: the runs of characters between white space
// (as `base::utf8::isSpace`), as views into `text`.
std::vector<std::string_view> lineWords(std::string_view text);

// The latest time a word of `lines[i]` may begin: the line's end, or the next
// line's start when that comes later (a word may be sung in the pause before
// the next line), and never before the line's own start.
double wordTimeLimit(std::span<const Line> lines, size_t i);

// Whether the word times of `lines[i]` fit its text: one per word, the first
// at the line's start, never going backwards, none past `wordTimeLimit`.
// A line without word times passes.
bool validWordTimes(std::span<const Line> lines, size_t i);

// The letters of a word that take time to sing: Hebrew letters, Latin
// letters and digits. Punctuation, vowel marks and other signs count none.
size_t singingLetters(std::string_view word);

// How long a line's text takes to sing when nothing else tells: its letters
// at `kSingingRate` a second, every word at least `kMinWordTime`, and at
// least `kSungLeast` seconds. The page's end rule uses the same.
inline constexpr double kSingingRate = 7, kSungLeast = 1;
double sungLength(std::string_view text);

// Word times spread over a line from `start` to `end` in proportion to each
// word's letters, every word at least `kMinWordTime`; when the line is too
// short for that, its time is shared evenly. The first time is `start`, the
// others are rounded to milliseconds. Words without letters count as the
// minimum; a line of such words only is shared evenly. Empty for a text with
// no words.
std::vector<double> estimateWordTimes(std::string_view text, double start, double end);

// The estimate for `lines[i]`, over its start to its end, or to the next
// line's start when its end is not after its start. Always passes
// `validWordTimes`.
std::vector<double> estimateWordTimes(std::span<const Line> lines, size_t i);

// For a song whose word times were asked of the model: keeps the word times
// of each line that fit it (`validWordTimes`), and gives every other line,
// with or without times, the estimate and the "check" mark.
void settleWordTimes(std::vector<Line>& lines);

}  // namespace store

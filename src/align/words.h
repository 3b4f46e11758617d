// The words of a lyric line as the alignment compares them: two spellings of
// the same sung word give the same key, whatever their case, punctuation,
// Hebrew vowel and cantillation marks or final letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace align {

// The comparison key of one word: letters case-folded (Latin, Greek,
// Cyrillic), punctuation and symbols removed, U+0591 to U+05C7 removed, and
// the Hebrew final letters (ך ם ן ף ץ) written as their ordinary forms.
// Empty when nothing but punctuation is left. A byte that starts no valid
// UTF-8 sequence is kept as it is.
std::string wordKey(std::string_view word);

// One comparable word of a line.
struct Word {
  std::string key;  // as `wordKey`, never empty
  size_t piece;     // which of the line's white-space separated pieces holds it
};

// The words of `line`, in order. The line is cut at white space into pieces;
// a dash or slash inside a piece ("rock-n-roll", "כל־הלילה") separates words
// too, since the other spelling of such a pair often has a space there. A
// piece of punctuation alone gives no word.
std::vector<Word> wordsOf(std::string_view line);

// The pieces of `line` cut at white space, as views into it.
std::vector<std::string_view> piecesOf(std::string_view line);

// How many letters the keys hold, in code points.
size_t letterCount(const std::vector<Word>& words);

}  // namespace align

// Word-level sequence alignment: which word of one text is the same sung word
// as which word of another.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace align {

inline constexpr size_t kNoMatch = static_cast<size_t>(-1);

// Pairs equal keys of `a` and `b` in order (no two pairs cross), choosing the
// pairing of the highest score: a pair scores 1, or 2 when the words just
// before it on both sides are paired with each other, so runs of neighbouring
// words win over scattered pairs. On a tie, pairs go to the earliest words.
// For each index of `a`, the index of `b` it is paired with, or kNoMatch.
//
// Cost is time and memory in proportion to a.size() × b.size() up to
// `maxCells`; past that only a band around the diagonal (scaled to the two
// lengths) is searched, so any input finishes in bounded memory.
std::vector<size_t> matchWords(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               size_t maxCells = size_t{1} << 25);

}  // namespace align

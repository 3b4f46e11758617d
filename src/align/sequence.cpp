// A longest-common-subsequence alignment scored so that runs win over
// scattered matches, by dynamic programming over a band of the (a × b) grid.
//
// Two scores per cell, as in an affine-gap alignment: H, the best alignment of
// a[0, i) with b[0, j); E, the best one that ends pairing a[i-1] with b[j-1].
// A pair scores 1, or 2 when it follows the pair of the two words just before
// it. One byte per cell remembers the choices for the way back.
#include "align/sequence.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

namespace align {

namespace {

constexpr int32_t kNone = INT32_MIN / 4;  // an unreachable cell

// Choices kept per cell: where H came from, and whether E followed a pair.
enum : uint8_t { kFromPair = 0, kFromUp = 1, kFromLeft = 2, kPairFollowsPair = 4 };

// Only the words that have a counterpart on the other side can be paired; the
// others are left out of the grid, with their original places kept so that a
// run is still judged by the words as they stand.
struct Side {
  std::vector<int32_t> ids;
  std::vector<size_t> at;  // original index of each id
  bool follows(size_t k) const { return k > 0 && at[k] == at[k - 1] + 1; }
};

void comparable(const std::vector<std::string>& a, const std::vector<std::string>& b, Side& sa,
                Side& sb) {
  std::unordered_map<std::string_view, int32_t> idOf;
  for (const auto& w : b) idOf.emplace(w, static_cast<int32_t>(idOf.size()));
  std::vector<bool> inA(idOf.size());
  for (size_t i = 0; i < a.size(); i++) {
    auto it = idOf.find(a[i]);
    if (it == idOf.end()) continue;
    sa.ids.push_back(it->second);
    sa.at.push_back(i);
    inA[it->second] = true;
  }
  for (size_t j = 0; j < b.size(); j++) {
    int32_t id = idOf.at(b[j]);
    if (!inA[id]) continue;
    sb.ids.push_back(id);
    sb.at.push_back(j);
  }
}

// Columns [lo, hi] of each row of the grid that are searched.
struct Band {
  size_t n, m, half;
  bool full;
  size_t centre(size_t i) const { return static_cast<size_t>(uint64_t(i) * m / n); }
  size_t lo(size_t i) const { return full || centre(i) < half ? 0 : centre(i) - half; }
  size_t hi(size_t i) const { return full ? m : std::min(m, centre(i) + half); }
};

Band bandFor(size_t n, size_t m, size_t maxCells) {
  if ((n + 1) > maxCells / (m + 1)) {
    // Wide enough to reach every column of the next row from this one.
    size_t step = (m + n - 1) / n;
    size_t half = std::max(maxCells / (2 * (n + 1)), step + 1);
    return {n, m, half, false};
  }
  return {n, m, m, true};
}

}  // namespace

std::vector<size_t> matchWords(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               size_t maxCells) {
  std::vector<size_t> match(a.size(), kNoMatch);
  Side sa, sb;
  comparable(a, b, sa, sb);
  const size_t n = sa.ids.size(), m = sb.ids.size();
  if (n == 0 || m == 0) return match;
  const Band band = bandFor(n, m, maxCells);

  std::vector<size_t> rowAt(n + 2);  // where each row's choices start
  for (size_t i = 0; i <= n; i++) rowAt[i + 1] = rowAt[i] + band.hi(i) - band.lo(i) + 1;
  std::vector<uint8_t> choice(rowAt[n + 1]);
  std::vector<int32_t> prevH(m + 1, kNone), prevE(m + 1, kNone), curH(m + 1, kNone),
      curE(m + 1, kNone);

  for (size_t j = 0; j <= band.hi(0); j++) {
    prevH[j] = 0;
    choice[j] = kFromLeft;
  }
  for (size_t i = 1; i <= n; i++) {
    const size_t lo = band.lo(i), hi = band.hi(i), plo = band.lo(i - 1), phi = band.hi(i - 1);
    auto prev = [&](const std::vector<int32_t>& row, size_t j) {
      return j >= plo && j <= phi ? row[j] : kNone;
    };
    uint8_t* row = &choice[rowAt[i]];
    for (size_t j = lo; j <= hi; j++) {
      int32_t e = kNone;
      uint8_t pairChoice = 0;
      if (j > 0 && sa.ids[i - 1] == sb.ids[j - 1]) {
        int32_t diagH = prev(prevH, j - 1), diagE = prev(prevE, j - 1);
        if (diagH != kNone) e = diagH + 1;
        if (diagE != kNone && sa.follows(i - 1) && sb.follows(j - 1) && diagE + 2 >= e) {
          e = diagE + 2;
          pairChoice = kPairFollowsPair;
        }
      }
      int32_t up = prev(prevH, j);
      int32_t left = j > lo ? curH[j - 1] : kNone;
      // On a tie the word of b is left out first, then that of a: pairs go
      // to the earliest words that can take them.
      int32_t h = left;
      uint8_t from = kFromLeft;
      if (up > h) h = up, from = kFromUp;
      if (e > h) h = e, from = kFromPair;
      curH[j] = h;
      curE[j] = e;
      row[j - lo] = from | pairChoice;
    }
    // Cells outside the band must read as unreachable from the next row.
    for (size_t j = plo; j <= phi; j++) prevH[j] = prevE[j] = kNone;
    std::swap(prevH, curH);
    std::swap(prevE, curE);
  }

  bool inPair = false;
  for (size_t i = n, j = m; i > 0 || j > 0;) {
    uint8_t c = choice[rowAt[i] + j - band.lo(i)];
    if (inPair) {
      match[sa.at[i - 1]] = sb.at[j - 1];
      inPair = c & kPairFollowsPair;
      i--, j--;
    } else if (i == 0 || (c & 3) == kFromLeft) {
      j--;
    } else if ((c & 3) == kFromUp) {
      i--;
    } else {
      inPair = true;
    }
  }
  return match;
}

}  // namespace align

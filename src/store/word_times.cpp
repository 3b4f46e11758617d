/*
 * Splits a line's text into words, checks the start times stored for them and estimates times
 * where they are missing or do not fit. Checks and estimates both split with `lineWords`, so an
 * estimate has the count the check expects. A line's limit and its fallback end depend on the next
 * line's `Start`, so line starts must be final before words are settled. The functions taking an
 * index read `lines[i]` unchecked.
 */
#include "store/word_times.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace store {

std::vector<std::string_view> lineWords(std::string_view text) {
  std::vector<std::string_view> words;
  // `npos` means no word is open; otherwise this is the byte where the current word began.
  size_t from = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    size_t len = base::utf8::sequenceLength(text, i);
    // A byte that starts no valid sequence is part of a word, never a space.
    bool space = len != 0 && base::utf8::isSpace(base::utf8::decode(text, i, len));
    if (space && from != std::string_view::npos) {
      words.push_back(text.substr(from, i - from));
      from = std::string_view::npos;
    } else if (!space && from == std::string_view::npos) {
      from = i;
    }
    i += len ? len : 1;
  }
  if (from != std::string_view::npos) words.push_back(text.substr(from));
  return words;
}

double wordTimeLimit(std::span<const Line> lines, size_t i) {
  const Line& l = lines[i];
  double limit = std::max(l.Start, l.End);
  if (i + 1 < lines.size()) limit = std::max(limit, lines[i + 1].Start);
  return limit;
}

bool validWordTimes(std::span<const Line> lines, size_t i) {
  const Line& l = lines[i];
  if (l.Words.empty()) return true;
  if (l.Words.size() != lineWords(l.Text).size()) return false;
  // Exact comparison works because the estimate copies `start` unrounded into its first entry.
  if (l.Words.front() != l.Start) return false;
  double limit = wordTimeLimit(lines, i);
  double previous = l.Start;
  for (double t : l.Words) {
    // Written so that NaN, which compares false with everything, fails too.
    if (!(t >= previous && t <= limit)) return false;
    previous = t;
  }
  return true;
}

size_t singingLetters(std::string_view word) {
  size_t n = 0;
  for (size_t i = 0; i < word.size();) {
    size_t len = base::utf8::sequenceLength(word, i);
    if (len == 0) {
      i++;
      continue;
    }
    char32_t c = base::utf8::decode(word, i, len);
    i += len;
    // The two code points left out are the multiplication and division signs, which sit among the
    // accented Latin letters.
    bool latin = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
                 (c >= 0x1E00 && c <= 0x1EFF);
    bool hebrew = (c >= 0x05D0 && c <= 0x05EA) || (c >= 0x05EF && c <= 0x05F2);
    if (latin || hebrew) n++;
  }
  return n;
}

double sungLength(std::string_view text) {
  auto words = lineWords(text);
  size_t letters = 0;
  for (std::string_view w : words) letters += singingLetters(w);
  // The word minimum wins only for very short words: ten one-letter words give 10 / 7 = 1.43 by
  // letters but 1.5 by words.
  return std::max({kSungLeast, letters / kSingingRate, words.size() * kMinWordTime});
}

namespace {

// How long each word lasts: in proportion to its letters, but at least the
// minimum. Words whose share falls short get the minimum and leave the rest of
// the time to the others, again in proportion, until every share holds.
std::vector<double> wordDurations(const std::vector<size_t>& letters, double duration) {
  size_t n = letters.size();
  std::vector<double> out(n, duration / static_cast<double>(n));
  size_t total = 0;
  for (size_t w : letters) total += w;
  if (duration <= kMinWordTime * static_cast<double>(n) || total == 0) return out;

  // With letters {1, 9} over 1 second, the first pass gives 0.1 and 0.9; the first word is fixed
  // at 0.15 and the next pass gives the other 0.85. Each repeat fixes at least one more word, so
  // the loop ends. The duration exceeds all the minimums together, so some word with letters stays
  // free and `weight` is never zero.
  std::vector<bool> atMinimum(n, false);
  for (bool changed = true; changed;) {
    changed = false;
    double rest = duration;
    size_t weight = 0;
    for (size_t k = 0; k < n; k++) {
      if (atMinimum[k]) {
        rest -= kMinWordTime;
      } else {
        weight += letters[k];
      }
    }
    for (size_t k = 0; k < n; k++) {
      if (atMinimum[k]) {
        out[k] = kMinWordTime;
        continue;
      }
      out[k] = rest * static_cast<double>(letters[k]) / static_cast<double>(weight);
      if (out[k] < kMinWordTime) {
        atMinimum[k] = true;
        changed = true;
      }
    }
  }
  return out;
}

double toMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

std::vector<double> estimateWordTimes(std::string_view text, double start, double end) {
  std::vector<std::string_view> words = lineWords(text);
  if (words.empty()) return {};
  std::vector<double> times(words.size(), start);
  double duration = end - start;
  // Also true for NaN; every word then begins at `start`.
  if (!(duration > 0)) return times;

  std::vector<size_t> letters;
  letters.reserve(words.size());
  for (std::string_view w : words) letters.push_back(singingLetters(w));
  std::vector<double> lasts = wordDurations(letters, duration);
  double at = start;
  for (size_t k = 1; k < words.size(); k++) {
    at += lasts[k - 1];
    // Rounding can step outside the line: from 3.3333 to 3.3334, a middle time rounds to 3.333,
    // before the start, and is lifted back to 3.3333.
    times[k] = std::clamp(toMilliseconds(at), times[k - 1], end);
  }
  return times;
}

std::vector<double> estimateWordTimes(std::span<const Line> lines, size_t i) {
  const Line& l = lines[i];
  double end = l.End;
  if (!(end > l.Start) && i + 1 < lines.size()) end = lines[i + 1].Start;
  return estimateWordTimes(l.Text, l.Start, end);
}

void settleWordTimes(std::vector<Line>& lines) {
  for (size_t i = 0; i < lines.size(); i++) {
    Line& l = lines[i];
    // The empty test is needed because `validWordTimes` passes a line without times.
    if (!l.Words.empty() && validWordTimes(lines, i)) continue;
    l.Words = estimateWordTimes(lines, i);
    l.Check = true;
  }
}

}  // namespace store

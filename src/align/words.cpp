#include "align/words.h"

#include <utility>

#include "base/utf8.h"
#include "store/word_times.h"

namespace align {

namespace {

// Calls `f(cp, bytes)` for each code point of `s`; a byte that starts no valid
// sequence comes as U+FFFD with that one byte.
template <typename F>
void eachCodePoint(std::string_view s, F&& f) {
  for (size_t i = 0; i < s.size();) {
    size_t len = base::utf8::sequenceLength(s, i);
    if (len == 0) {
      f(char32_t{0xFFFD}, s.substr(i, 1));
      i++;
    } else {
      f(base::utf8::decode(s, i, len), s.substr(i, len));
      i += len;
    }
  }
}

bool isDash(char32_t c) {
  return c == '-' || c == '/' || c == 0x05BE /* maqaf */ || (c >= 0x2010 && c <= 0x2015) ||
         c == 0x2212;
}

// Punctuation, symbols, controls and invisible format characters beyond
// ASCII: none of them is sung.
constexpr std::pair<char32_t, char32_t> kUnsung[] = {
    {0x80, 0xBF},        // Latin-1 controls and signs
    {0xD7, 0xD7},        // ×
    {0xF7, 0xF7},        // ÷
    {0x05F3, 0x05F4},    // geresh, gershayim
    {0x2000, 0x2BFF},    // general punctuation, currency, symbols, arrows, shapes
    {0x3000, 0x303F},    // CJK punctuation
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFE10, 0xFE6F},    // vertical and small forms
    {0xFEFF, 0xFEFF},    // byte-order mark
    {0xFF01, 0xFF0F},    // full-width ! to /
    {0xFF1A, 0xFF20},    // full-width : to @
    {0xFF3B, 0xFF40},    // full-width [ to `
    {0xFF5B, 0xFF65},    // full-width { to the half-width middle dot
    {0x1F000, 0x1FAFF},  // emoji and pictographs
};

bool isPunctuation(char32_t c) {
  if (c < 0x80) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !alnum;
  }
  for (auto [lo, hi] : kUnsung) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

char32_t foldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return c | 1;  // pairs: upper case even, lower case odd
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return c % 2 ? c + 1 : c;  // pairs: upper case odd
  }
  if (c == 0x130) return 'i';
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char32_t ordinaryLetter(char32_t c) {
  switch (c) {
    case U'ך':
      return U'כ';
    case U'ם':
      return U'מ';
    case U'ן':
      return U'נ';
    case U'ף':
      return U'פ';
    case U'ץ':
      return U'צ';
  }
  return c;
}

}  // namespace

std::string wordKey(std::string_view word) {
  std::string key;
  key.reserve(word.size());
  eachCodePoint(word, [&](char32_t c, std::string_view bytes) {
    if (c >= 0x0591 && c <= 0x05C7) return;  // vowel and cantillation marks
    if (bytes.size() == 1 && c == 0xFFFD) {
      key += bytes;  // not UTF-8: compared as it is
      return;
    }
    if (isPunctuation(c)) return;
    base::utf8::append(key, ordinaryLetter(foldCase(c)));
  });
  return key;
}

std::vector<std::string_view> piecesOf(std::string_view line) { return store::lineWords(line); }

std::vector<Word> wordsOf(std::string_view line) {
  std::vector<Word> words;
  auto pieces = piecesOf(line);
  for (size_t p = 0; p < pieces.size(); p++) {
    std::string_view piece = pieces[p];
    size_t from = 0, at = 0;
    auto cut = [&](size_t to) {
      std::string key = wordKey(piece.substr(from, to - from));
      if (!key.empty()) words.push_back({std::move(key), p});
    };
    eachCodePoint(piece, [&](char32_t c, std::string_view bytes) {
      at += bytes.size();
      if (isDash(c)) {
        cut(at - bytes.size());
        from = at;
      }
    });
    cut(piece.size());
  }
  return words;
}

size_t letterCount(const std::vector<Word>& words) {
  size_t n = 0;
  for (const Word& w : words) n += base::utf8::codePoints(w.key);
  return n;
}

}  // namespace align

#include "export/points.h"

#include "base/utf8.h"
#include "store/word_times.h"

namespace exports {

namespace {

constexpr char32_t kMaqaf = 0x05BE;
constexpr char32_t kVarika = 0xFB1E;  // a point of its own among the presentation forms

// The bare letter of each presentation form U+FB1D..U+FB4E that is a letter
// with points (its canonical decomposition's first code point); 0 where the
// form is no such letter (the wide letters, the plus sign, unassigned).
constexpr char32_t kFormFirst = 0xFB1D;
constexpr char32_t kFormLetter[] = {
    0x05D9, 0,      0x05F2, 0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0x05E9, 0x05E9, 0x05E9, 0x05E9, 0x05D0, 0x05D0, 0x05D0, 0x05D1, 0x05D2,
    0x05D3, 0x05D4, 0x05D5, 0x05D6, 0,      0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0,
    0x05DE, 0,      0x05E0, 0x05E1, 0,      0x05E3, 0x05E4, 0,      0x05E6, 0x05E7, 0x05E8,
    0x05E9, 0x05EA, 0x05D5, 0x05D1, 0x05DB, 0x05E4};
static_assert(std::size(kFormLetter) == 0xFB4F - kFormFirst);

bool point(char32_t c) { return (c >= 0x0591 && c <= 0x05C7 && c != kMaqaf) || c == kVarika; }

}  // namespace

std::string withoutPoints(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t len = base::utf8::sequenceLength(text, i);
    if (len == 0) {
      out += text[i++];
      continue;
    }
    char32_t c = base::utf8::decode(text, i, len);
    if (c == kMaqaf) {
      out += '-';
    } else if (c >= kFormFirst && c < kFormFirst + std::size(kFormLetter) &&
               kFormLetter[c - kFormFirst] != 0) {
      base::utf8::append(out, kFormLetter[c - kFormFirst]);
    } else if (!point(c)) {
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

store::Project withoutPoints(const store::Project& p) {
  store::Project out = p;
  out.Title = withoutPoints(p.Title);
  for (store::Line& l : out.Lines) {
    l.Text = withoutPoints(l.Text);
    // A "word" of marks alone is gone now: its times no longer match the words.
    if (!l.Words.empty() && store::lineWords(l.Text).size() != l.Words.size()) l.Words.clear();
    l.Trans = withoutPoints(l.Trans);
  }
  for (auto& [key, value] : out.FileTags) value = withoutPoints(value);
  return out;
}

}  // namespace exports

/*
 * Walks UTF-8 text by byte offset. `sequenceLength` decides what is well formed; counting and
 * trimming both step by its answer, and trimming decodes only after a nonzero length, since
 * `decode` masks bits without checking them. The Hebrew search needs no decoding and compares byte
 * pairs.
 */
#include "base/utf8.h"

namespace base::utf8 {

// `i` must be below `s.size()`, because the first byte is read before any length check.
size_t sequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  unsigned c = byte(i);
  if (c < 0x80) return 1;
  size_t len;
  // Four lead bytes narrow this range: E0 80 and F0 80 would start overlong forms, ED A0 a
  // surrogate, and F4 90 a value above U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, and the reads below stay within
  // `s`.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; k++) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

char32_t decode(std::string_view s, size_t i, size_t len) {
  auto byte = [&](size_t k) -> char32_t { return static_cast<unsigned char>(s[k]); };
  switch (len) {
    case 1: return byte(i);
    case 2: return (byte(i) & 0x1F) << 6 | (byte(i + 1) & 0x3F);
    // E2 80 A8 gives 0x2000 + 0 + 0x28, which is U+2028.
    case 3: return (byte(i) & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
    default:
      return (byte(i) & 0x07) << 18 | (byte(i + 1) & 0x3F) << 12 | (byte(i + 2) & 0x3F) << 6 |
             (byte(i + 3) & 0x3F);
  }
}

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); n++) {
    size_t len = sequenceLength(s, i);
    // Stepping one byte past an invalid one keeps the loop moving; a lone E2 82 counts as two.
    i += len ? len : 1;
  }
  return n;
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
  }
  return c >= 0x2000 && c <= 0x200A;
}

std::string_view trimSpace(std::string_view s) {
  // From the front.
  size_t i = 0;
  while (i < s.size()) {
    size_t len = sequenceLength(s, i);
    if (len == 0 || !isSpace(decode(s, i, len))) break;
    i += len;
  }
  s.remove_prefix(i);
  // From the back: find the start of the last sequence each time.
  while (!s.empty()) {
    size_t start = s.size() - 1;
    // Goes back over three continuation bytes at most, as no sequence is longer than four.
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      start--;
    }
    size_t len = sequenceLength(s, start);
    // The sequence must reach exactly to the end. With a space and a stray 80 last, `start` lands
    // on the space, whose length 1 is not 2, so trimming stops. A length of 0 stops here too,
    // before `decode`.
    if (len != s.size() - start || !isSpace(decode(s, start, len))) break;
    s.remove_suffix(len);
  }
  return s;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string isolate(std::string_view s) {
  return "\u2068" + std::string(s) + "\u2069";
}

bool hasHebrew(std::string_view s) {
  // The block is encoded as D6 90..D6 BF and D7 80..D7 BF.
  for (size_t i = 0; i + 1 < s.size(); i++) {
    auto c = static_cast<unsigned char>(s[i]), next = static_cast<unsigned char>(s[i + 1]);
    // D6 and D7 are never continuation bytes, so in valid text a match cannot begin inside another
    // character.
    if ((c == 0xD6 && next >= 0x90 && next <= 0xBF) || (c == 0xD7 && next >= 0x80 && next <= 0xBF)) {
      return true;
    }
  }
  return false;
}

}  // namespace base::utf8

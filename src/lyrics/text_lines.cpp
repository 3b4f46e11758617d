/*
 * Cuts text into lines and cleans their ends for the readers. The pieces are views into the
 * caller's text, which must outlive them, while a cleaned line is a copy of its own.
 */
#include "lyrics/text_lines.h"

#include "base/utf8.h"

namespace lyrics {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    out.push_back(text.substr(from, i - from));
    // CRLF is one break: "a\r\n\nb" gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    from = i + 1;
  }
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

namespace {

bool directionMark(char32_t cp) {
  return cp == 0x200E || cp == 0x200F || cp == 0x061C || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// Length of the direction mark that starts at s[i], 0 when none does.
size_t markAt(std::string_view s, size_t i) {
  size_t len = base::utf8::sequenceLength(s, i);
  return len > 1 && directionMark(base::utf8::decode(s, i, len)) ? len : 0;
}

// Length of the direction mark that ends at s[end), 0 when none does.
size_t markBefore(std::string_view s, size_t end) {
  // In UTF-8 these marks take two bytes (U+061C) or three (the rest).
  for (size_t len = 2; len <= 3 && len <= end; len++) {
    if (markAt(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string cleanEnds(std::string_view s) {
  // Spaces and marks can alternate, so trimming repeats until a pass finds no mark.
  for (;;) {
    std::string_view t = base::utf8::trimSpace(s);
    size_t front = t.empty() ? 0 : markAt(t, 0);
    // When the text is a single mark, `front` already covers it; counting it again at the back
    // would make the length below wrap around.
    size_t back = t.size() > front ? markBefore(t, t.size()) : 0;
    if (front == 0 && back == 0) return std::string(t);
    s = t.substr(front, t.size() - front - back);
  }
}

}  // namespace lyrics

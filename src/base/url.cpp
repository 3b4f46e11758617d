/*
 * Converts between bytes and their percent escapes. Both decoders share one loop and differ only
 * in how they take "+"; the decoded bytes are not checked to be UTF-8.
 */
#include "base/url.h"

namespace base::url {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '%') {
      // Keeps both digits inside `s`: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      // Skips the digits, so decoding happens once: "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> queryUnescape(std::string_view s) { return unescape(s, true); }

std::optional<std::string> pathUnescape(std::string_view s) { return unescape(s, false); }

std::string queryEscape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that `c >> 4` stays within 0 to 15 for bytes above 0x7F. A space becomes "%20",
  // which both decoders read back.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\'' || c == '(' ||
        c == ')') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace base::url

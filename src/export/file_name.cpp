#include "export/file_name.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace exports {

namespace {

// A character that cannot stand in a file name on Windows.
bool forbidden(unsigned char c) {
  return c < 0x20 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

// The marks that reorder text without being seen: in a file name they only
// make it read differently from what it is.
bool directionControl(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Without white space, dots and spaces at either end, which Windows drops
// from a name or refuses.
std::string_view trimEnds(std::string_view s) {
  for (;;) {
    std::string_view before = s;
    s = base::utf8::trimSpace(s);
    while (!s.empty() && (s.front() == '.' || s.front() == ' ')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
    if (s == before) return s;
  }
}

// The first `most` bytes of `s` or fewer, ending on a whole code point (a
// stray byte counts as one).
std::string_view cutToBytes(std::string_view s, size_t most) {
  size_t end = 0;
  while (end < s.size()) {
    size_t len = base::utf8::sequenceLength(s, end);
    if (len == 0) len = 1;
    if (end + len > most) break;
    end += len;
  }
  return s.substr(0, end);
}

// Where the device name ends when Windows takes `name` for a device (what
// comes before its first dot, without the spaces before that dot), else npos.
size_t deviceNameEnd(std::string_view name) {
  size_t end = std::min(name.find('.'), name.size());
  while (end > 0 && name[end - 1] == ' ') end--;
  std::string stem = base::asciiLower(name.substr(0, end));
  for (std::string_view device : {"con", "prn", "aux", "nul"}) {
    if (stem == device) return end;
  }
  if (!stem.starts_with("com") && !stem.starts_with("lpt")) return std::string_view::npos;
  std::string_view number = std::string_view(stem).substr(3);
  bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
  bool superscript = number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
  return digit || superscript ? end : std::string_view::npos;
}

}  // namespace

std::string fileName(std::string_view title) {
  std::string kept;
  for (size_t i = 0; i < title.size();) {
    size_t len = base::utf8::sequenceLength(title, i);
    if (len == 0) {  // a stray byte stays as it is
      if (!forbidden(static_cast<unsigned char>(title[i]))) kept += title[i];
      i++;
      continue;
    }
    if (len > 1 ? !directionControl(base::utf8::decode(title, i, len))
                : !forbidden(static_cast<unsigned char>(title[i]))) {
      kept.append(title.substr(i, len));
    }
    i += len;
  }
  std::string name(trimEnds(cutToBytes(trimEnds(kept), kMaxNameBytes - kNameRoom)));
  if (name.empty()) return "שיר";
  if (size_t end = deviceNameEnd(name); end != std::string_view::npos) name.insert(end, "_");
  return name;
}

}  // namespace exports

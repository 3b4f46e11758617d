/*
 * Folds A-Z one byte at a time, independent of the locale; lowering and both comparisons share the
 * one fold.
 */
#include "base/ascii.h"

namespace base {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  // Folding keeps the length, so unequal sizes cannot match, and the loop may index both texts.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace base

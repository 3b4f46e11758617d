// UTF-8 helpers shared by the limits, the trimming rules and the JSON writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// byte there starts none (overlong forms, surrogates and values above U+10FFFF
// are not well formed).
size_t sequenceLength(std::string_view s, size_t i);

// Number of code points; every byte that starts no valid sequence counts one.
size_t codePoints(std::string_view s);

// Whether `c` is white space: ASCII space, tab, line breaks and the other
// Unicode white-space characters (U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool isSpace(char32_t c);

// `s` without white space (as `isSpace`) at either end.
std::string_view trimSpace(std::string_view s);

// Appends code point `cp` encoded as UTF-8.
void append(std::string& out, char32_t cp);

// Decodes the code point of the well-formed sequence at s[i] (length `len`).
char32_t decode(std::string_view s, size_t i, size_t len);

// Whether `s` holds a character of the Hebrew block (U+0590 to U+05FF).
bool hasHebrew(std::string_view s);

// `s` between U+2068 and U+2069 (first-strong isolate): an English detail
// inside a Hebrew message then keeps its own punctuation on its own side,
// however the message wraps.
std::string isolate(std::string_view s);

}  // namespace base::utf8

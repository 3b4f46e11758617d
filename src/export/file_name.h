// The base name of an export file, made from a song's title so that the file
// can be made and opened on Linux and on Windows alike, whichever system it
// was made on and wherever it is copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace exports {

// The longest file name both systems allow: 255 bytes on Linux, 255 UTF-16
// units on Windows. A code point never takes fewer bytes in UTF-8 than units
// in UTF-16, so a name of at most 255 UTF-8 bytes holds on both.
inline constexpr size_t kMaxNameBytes = 255;

// What a base name leaves for what follows it in a file name: the longest
// kind's suffix, a number as " (1000)" and the longest extension (the kinds
// table checks that every kind fits).
inline constexpr size_t kNameRoom = 32;

// A safe base name from a title: trimmed; without < > : " / \ | ? *, control
// characters and the direction marks and embeddings U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069; without dots and spaces at either end; cut on a
// code point to at most `kMaxNameBytes` - `kNameRoom` bytes. A name Windows
// reserves for a device (CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9,
// the last two also with ¹ ² ³, in any case, before any extension) gets "_"
// after it. "שיר" when nothing is left.
std::string fileName(std::string_view title);

}  // namespace exports

// Reading a lyric file's bytes as text. Old Hebrew files are often in the
// Windows-1255 code page, newer ones in UTF-8 or UTF-16; the file does not say
// which, so the bytes decide.
#pragma once

#include <string>
#include <string_view>

namespace lyrics {

enum class Encoding { kUtf8, kUtf8Bom, kUtf16LE, kUtf16BE, kWindows1255, kWindows1252 };

struct DecodedText {
  std::string text;  // UTF-8, without a byte-order mark; line ends as in the file
  Encoding encoding;
};

// In this order: a UTF-8 byte-order mark; a UTF-16 one (LE or BE); bytes that
// are valid UTF-8 as they are; Windows-1255 when the text's words with high
// bytes read as Hebrew words at least as often as they sit inside Latin words
// (there they are accented letters: "café"); else Windows-1252. Never fails:
// what cannot be decoded becomes U+FFFD.
DecodedText decodeText(std::string_view bytes);

// "utf-8", "utf-8 bom", "utf-16le", "utf-16be", "windows-1255", "windows-1252".
std::string_view encodingName(Encoding e);

}  // namespace lyrics

// Small text helpers shared by the lyric readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// The text split at LF, CRLF or CR; no line end in the pieces. A final line
// end gives no empty last piece.
std::vector<std::string_view> splitLines(std::string_view text);

// White space trimmed at both ends (utf8::trimSpace), and with it the
// direction marks and embeddings that subtitle files put around lines
// (U+200E, U+200F, U+061C, U+202A..U+202E, U+2066..U+2069): they belong to
// how a player shows the line, not to its words.
std::string cleanEnds(std::string_view s);

}  // namespace lyrics

// Base64 with the standard alphabet, "=" padding and no line breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::base64 {

std::string encode(std::string_view bytes);

// Appends the encoding of `bytes` to `out`. Encoding a long text in pieces
// gives the same result as at once when every piece but the last has a
// length divisible by three.
void appendEncoded(std::string& out, std::string_view bytes);

// Strict decoding: the padded standard form only. Nothing on any other input.
std::optional<std::string> decode(std::string_view text);

// Decoding that forgives damage: the bytes decoded before the first damaged
// place (a foreign character, padding out of place, a short group at the end).
// A padded group ends the text; line breaks are skipped.
std::string decodeLenient(std::string_view text);

}  // namespace base::base64

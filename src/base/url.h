// Percent-decoding of URI parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::url {

// Decodes a query component: %XX becomes the byte, "+" a space. Nothing when
// a "%" is not followed by two hexadecimal digits.
std::optional<std::string> queryUnescape(std::string_view s);

// Decodes a path: %XX becomes the byte, "+" stays. Nothing when malformed.
std::optional<std::string> pathUnescape(std::string_view s);

// Encodes `s` for use as a query component (what the page's
// encodeURIComponent leaves alone stays as it is).
std::string queryEscape(std::string_view s);

}  // namespace base::url

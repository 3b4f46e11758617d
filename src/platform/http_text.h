// The small pieces of HTTP text handling both HTTP clients share.
#pragma once

#include <string_view>

namespace platform {

// `s` without the blanks and line ends HTTP allows around a header value.
std::string_view trimBlanks(std::string_view s);

// Whether a request header may be sent as it is: a token for the name, and no
// line break or NUL in the value (through which a caller could add headers).
bool validHeader(std::string_view name, std::string_view value);

}  // namespace platform

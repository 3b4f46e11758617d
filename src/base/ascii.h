// ASCII case folding, for the texts that compare without case: HTTP header
// names, host names, range units, file extensions, the model's member names.
// Bytes outside A-Z are left as they are, so UTF-8 text passes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `s` with A-Z turned into a-z.
std::string asciiLower(std::string_view s);

// Whether `a` and `b` are equal once A-Z are folded to a-z.
bool equalsNoCase(std::string_view a, std::string_view b);

// Whether `s` begins with `prefix`, compared as `equalsNoCase` does.
bool startsWithNoCase(std::string_view s, std::string_view prefix);

}  // namespace base

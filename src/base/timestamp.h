// Timestamps in the RFC 3339 form Google's APIs give.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

// "2027-01-03T01:02:03.5Z", or with an offset such as "+02:00", as whole
// seconds of Unix time (fractions dropped); false when it is not one.
bool parseTimestamp(std::string_view text, int64_t& out);

}  // namespace base

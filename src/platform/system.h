// Which operating system the program runs on, for texts that must say so.
#pragma once

#include <string_view>

namespace platform {

// "windows" or "linux".
std::string_view systemName();

}  // namespace platform

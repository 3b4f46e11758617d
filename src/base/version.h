// The program's version, as CMakeLists.txt's project() names it.
#pragma once

#include <string_view>

namespace base {

std::string_view version();

}  // namespace base

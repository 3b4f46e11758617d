#include "base/version.h"

namespace base {

// LYRAFON_VERSION is defined for this file alone, from the project's version.
std::string_view version() { return LYRAFON_VERSION; }

}  // namespace base

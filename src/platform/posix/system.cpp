/*
 * Names the system by a string literal, so the returned view never dangles.
 */
#include "platform/system.h"

namespace platform {

std::string_view systemName() { return "linux"; }

}  // namespace platform

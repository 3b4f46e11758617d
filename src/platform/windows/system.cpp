/*
 * Gives the platform's name as a view of a constant string.
 */
#include "platform/system.h"

namespace platform {

std::string_view systemName() { return "windows"; }

}  // namespace platform

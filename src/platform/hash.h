// SHA-256 of a file, read piece by piece: the file is never held in memory.
#pragma once

#include <string>

#include "base/error.h"

namespace platform {

// The digest of the whole file as 64 lower-case hexadecimal digits, or the
// file system's error text.
std::expected<std::string, base::Error> sha256File(const std::string& path);

}  // namespace platform

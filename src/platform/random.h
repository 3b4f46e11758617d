// The operating system's cryptographic random source.
#pragma once

#include <cstddef>

namespace platform {

// Fills `buf` with `n` random bytes. Not expected to fail.
void randomBytes(void* buf, size_t n);

}  // namespace platform

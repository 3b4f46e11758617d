#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

void randomBytes(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(n, 1 << 20));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();  // no randomness means no safe token; never go on without it
    }
    p += chunk;
    n -= chunk;
  }
}

}  // namespace platform

/*
 * Zeroes memory through libsodium, whose call the compiler may not optimise away; size zero
 * touches nothing.
 */
#include "platform/wipe.h"

#include <sodium.h>

namespace platform {

void wipeMemory(void* data, size_t size) {
  if (size > 0) sodium_memzero(data, size);
}

}  // namespace platform

/*
 * Zeroes a byte range in place; with size zero, data is not touched.
 */
#include "platform/wipe.h"

#include <windows.h>

namespace platform {

void wipeMemory(void* data, size_t size) {
  if (size > 0) SecureZeroMemory(data, size);
}

}  // namespace platform

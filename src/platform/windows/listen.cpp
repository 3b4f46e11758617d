/*
 * Claims a socket's address exclusively, so no other socket can share its port; call before bind.
 */
#include "platform/listen.h"

#include <winsock2.h>

namespace platform {

bool prepareListener(uintptr_t socket) {
  BOOL on = TRUE;
  return setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                    reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

}  // namespace platform

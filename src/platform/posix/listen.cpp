#include "platform/listen.h"

#include <sys/socket.h>

namespace platform {

bool prepareListener(uintptr_t socket) {
  int on = 1;
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

}  // namespace platform

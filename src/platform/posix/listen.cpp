#include "platform/listen.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace platform {

bool prepareListener(uintptr_t socket) {
  int fd = static_cast<int>(socket);
  int on = 1;
  // No program started from this one (a browser, the PDF printer) may keep
  // the port open after this process is gone.
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return false;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

}  // namespace platform

/*
 * Sends part of a file to a socket inside the kernel on Linux, without copying it through user
 * memory. Elsewhere canSendFile returns false and sendFileSome gives an error.
 */
#include "platform/send_file.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/sendfile.h>
#endif

namespace platform {

#if defined(__linux__)

int holdForMoreFlag() { return MSG_MORE; }

bool canSendFile() { return true; }

std::expected<FileSend, base::Error> sendFileSome(uintptr_t socket, const InFile& file,
                                                  uint64_t offset, size_t n) {
  // sendfile advances this local copy, not the file's own position, so the caller must add the
  // returned count to its offset.
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    ssize_t r = ::sendfile(static_cast<int>(socket), static_cast<int>(file.handle_), &at, n);
    if (r >= 0) return FileSend{static_cast<size_t>(r), false};
    if (errno == EINTR) continue;
    // A full socket buffer is no error: the true flag tells it apart from a plain zero count, as
    // at the end of the file.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return FileSend{0, true};
    return base::fail(std::strerror(errno));
  }
}

#else

int holdForMoreFlag() { return 0; }

bool canSendFile() { return false; }

std::expected<FileSend, base::Error> sendFileSome(uintptr_t, const InFile&, uint64_t, size_t) {
  return base::fail("sending a file straight to a socket is not supported here");
}

#endif

}  // namespace platform

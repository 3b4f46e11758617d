// TransmitFile would need an overlapped socket operation of its own beside
// Asio's; the server copies instead.
#include "platform/send_file.h"

namespace platform {

int holdForMoreFlag() { return 0; }

bool canSendFile() { return false; }

std::expected<FileSend, base::Error> sendFileSome(uintptr_t, const InFile&, uint64_t, size_t) {
  return base::fail("sending a file straight to a socket is not supported here");
}

}  // namespace platform

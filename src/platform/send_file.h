// Sending a file's bytes on a connected socket without copying them through
// the program, where the system can.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "platform/files.h"

namespace platform {

// The flag for a socket send that asks the system to hold a short write back
// until more follows, so that a reply's head leaves in one packet with the
// start of its body; 0 where there is none.
int holdForMoreFlag();

// Whether `sendFileSome` works on this system; where not, callers copy.
bool canSendFile();

struct FileSend {
  size_t sent = 0;          // bytes handed to the socket
  bool wouldBlock = false;  // the socket's buffer is full: wait until writable
};

// Hands up to `n` bytes of `file` from `offset` to the non-blocking socket
// `socket` (the system's handle of it), at most once. Sending 0 bytes without
// `wouldBlock` means the file ended early.
std::expected<FileSend, base::Error> sendFileSome(uintptr_t socket, const InFile& file,
                                                  uint64_t offset, size_t n);

}  // namespace platform

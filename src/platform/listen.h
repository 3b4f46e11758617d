// Options of a listening TCP socket.
#pragma once

#include <cstdint>

namespace platform {

// Sets, on a TCP socket not yet bound (the system's handle of it), the option
// that makes it a listener only one process can hold: a second listener on
// the same address is refused, which is what tells a second start of the
// program that an instance runs. On POSIX that is SO_REUSEADDR, which also
// lets a restart bind while old connections linger; on Windows, where that
// option would let two listeners share the port, SO_EXCLUSIVEADDRUSE. The
// handle is not inherited by programs started later.
// False when the system refused the option.
bool prepareListener(uintptr_t socket);

}  // namespace platform

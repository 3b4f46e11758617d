// Whether the process that holds the program's port is one of this user's.
#include "platform/peer.h"
#include "web/http.h"

namespace web {

bool listenerIsOurs(int port) {
  // A listening socket has no other end: the system's tables give it as
  // 0.0.0.0:0.
  constexpr uint32_t kLoopback = 0x7F000001;
  auto ours = platform::tcpSocketIsOurs({kLoopback, static_cast<uint16_t>(port)}, {0, 0});
  return ours && *ours;
}

}  // namespace web

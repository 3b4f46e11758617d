// Who owns the other end of a loopback TCP connection.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace platform {

// One end of an IPv4 TCP connection; the address in host byte order.
struct TcpEnd {
  uint32_t address = 0;
  uint16_t port = 0;
};

// Whether the TCP socket on this machine whose own end is `self` and whose
// other end is `other` (0.0.0.0:0 for a listening socket) belongs to the user
// running this process. On Linux the
// socket's owner comes from the kernel's socket table (netlink sock_diag, or
// /proc/net/tcp when that is refused); on Windows from the process that owns
// the connection (GetExtendedTcpTable) and the user of its token. An error
// when no such socket is found or its owner cannot be told. Always true where
// `socketOwnersKnown` is false.
std::expected<bool, base::Error> tcpSocketIsOurs(const TcpEnd& self, const TcpEnd& other);

// Makes ready what `tcpSocketIsOurs` needs, so that its look-ups take no
// descriptor of their own later, also when a flood has taken them all (on
// Linux: one socket to the kernel's table, kept open). Cheap to call again.
void preparePeerChecks();

// Whether this system can tell who owns a socket: false only under Wine,
// which keeps no accounts apart and cannot name the owner of every socket.
bool socketOwnersKnown();

}  // namespace platform

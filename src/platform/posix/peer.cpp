#include "platform/peer.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// The owner's uid from the kernel's socket table, asked for the one socket
// with these ends; nothing when the table cannot be asked.
std::optional<std::expected<uid_t, base::Error>> ownerByNetlink(const TcpEnd& self,
                                                                const TcpEnd& other) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = ~0u;
  ask.request.id.idiag_sport = htons(self.port);
  ask.request.id.idiag_dport = htons(other.port);
  ask.request.id.idiag_src[0] = htonl(self.address);
  ask.request.id.idiag_dst[0] = htonl(other.address);
  ask.request.id.idiag_if = 0;
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof ask)) {
    close(fd);
    return std::nullopt;
  }
  alignas(nlmsghdr) char buf[4096];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  close(fd);
  if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  auto* reply = reinterpret_cast<nlmsghdr*>(buf);
  if (!NLMSG_OK(reply, static_cast<unsigned>(n))) return std::nullopt;
  if (reply->nlmsg_type == NLMSG_ERROR) {
    auto* err = static_cast<nlmsgerr*>(NLMSG_DATA(reply));
    if (err->error == -ENOENT) return base::fail("no such connection");
    return std::nullopt;  // refused: the table is read another way
  }
  if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  return static_cast<inet_diag_msg*>(NLMSG_DATA(reply))->idiag_uid;
}

// The same from /proc/net/tcp, whose addresses are the raw 32-bit words in
// hexadecimal and ports in hexadecimal.
std::expected<uid_t, base::Error> ownerByProc(const TcpEnd& self, const TcpEnd& other) {
  FILE* f = std::fopen("/proc/net/tcp", "re");
  if (!f) return base::fail("the socket table cannot be read");
  char line[512];
  std::optional<uid_t> owner;
  while (!owner && std::fgets(line, sizeof line, f)) {
    unsigned localAddress, localPort, remoteAddress, remotePort, state, uid;
    if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u", &localAddress,
                    &localPort, &remoteAddress, &remotePort, &state, &uid) != 6) {
      continue;
    }
    if (localAddress == htonl(self.address) && localPort == self.port &&
        remoteAddress == htonl(other.address) && remotePort == other.port) {
      owner = uid;
    }
  }
  std::fclose(f);
  if (!owner) return base::fail("no such connection");
  return *owner;
}

}  // namespace

bool socketOwnersKnown() { return true; }

std::expected<bool, base::Error> tcpSocketIsOurs(const TcpEnd& self, const TcpEnd& other) {
  std::expected<uid_t, base::Error> owner = base::fail("");
  if (auto asked = ownerByNetlink(self, other)) {
    owner = std::move(*asked);
  } else {
    owner = ownerByProc(self, other);
  }
  if (!owner) return std::unexpected(owner.error());
  return *owner == geteuid();
}

}  // namespace platform

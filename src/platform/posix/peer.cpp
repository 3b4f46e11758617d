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
#include <mutex>
#include <optional>

namespace platform {

namespace {

// The socket to the kernel's socket table stays open once made, one for the
// process, so that a look-up takes no descriptor of its own: a flood of
// connections that has taken every descriptor would otherwise make each
// look-up fail, and the page's own calls be refused. Look-ups take turns on
// it, and each reply is matched to its request by number.
std::mutex diagMu;
int diagFd = -1;
uint32_t diagSeq = 0;

void dropDiagSocket() {
  if (diagFd >= 0) close(diagFd);
  diagFd = -1;
}

// The owner's uid from the kernel's socket table, asked for the one socket
// with these ends; nothing when the table cannot be asked.
std::optional<std::expected<uid_t, base::Error>> ownerByNetlink(const TcpEnd& self,
                                                                const TcpEnd& other) {
  std::lock_guard lock(diagMu);
  if (diagFd < 0) {
    diagFd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagFd < 0) return std::nullopt;
    timeval limit{1, 0};
    setsockopt(diagFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  int fd = diagFd;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.header.nlmsg_seq = ++diagSeq;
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
  if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof ask)) {
    dropDiagSocket();
    return std::nullopt;
  }
  // A reply to an earlier request that came after its time is passed over.
  alignas(nlmsghdr) char buf[4096];
  nlmsghdr* reply = nullptr;
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) {
      dropDiagSocket();
      return std::nullopt;
    }
    reply = reinterpret_cast<nlmsghdr*>(buf);
    if (!NLMSG_OK(reply, static_cast<unsigned>(n))) {
      dropDiagSocket();
      return std::nullopt;
    }
    if (reply->nlmsg_seq == ask.header.nlmsg_seq) break;
  }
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

void preparePeerChecks() {
  std::lock_guard lock(diagMu);
  if (diagFd >= 0) return;
  diagFd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diagFd < 0) return;
  timeval limit{1, 0};
  setsockopt(diagFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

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

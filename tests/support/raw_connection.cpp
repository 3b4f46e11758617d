/*
 * Holds one blocking IPv4 socket from constructor to destructor, and reports trouble through ok()
 * and return values rather than exceptions.
 */
#include "support/raw_connection.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawConnection::RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ok_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& s) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
  // would end the test program.
  return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

bool RawConnection::readUntilClosed(std::chrono::milliseconds limit, std::string& got) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // An error such as a reset counts as closed, just like an orderly end (0); `got` keeps what
    // arrived before it.
    if (n <= 0) return true;
    got.append(buf, static_cast<size_t>(n));
  }
  return false;
}

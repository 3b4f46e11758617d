// A raw TCP connection to a server on the loopback, for clients that
// misbehave in ways an HTTP client will not: a body that stops half way, one
// that trickles, a flood of idle connections, a client that never reads.
#pragma once

#include <chrono>
#include <string>

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; ok() tells whether it did.
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }

  // Sends what the socket takes; false when the server has closed (or the
  // socket took only a part).
  bool send(const std::string& s);

  // Reads what the server sends until it closes the connection (true) or
  // `limit` passes with it still open (false).
  bool readUntilClosed(std::chrono::milliseconds limit, std::string& got);

 private:
  int fd_;
  bool ok_ = false;
};

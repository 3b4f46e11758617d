// The HTTP/1.1 server: one thread per connection, so a handler may block (a
// streaming upload, a long export) without holding up any other request. The
// connections served at once are capped (ServerOptions), and only a client
// of the same user as the server is served.
// Handlers see only the small Request and Response types below.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace web {

class Request {
 public:
  using BodyReader = std::function<std::expected<size_t, base::Error>(char*, size_t)>;

  Request(std::string method, std::string target,
          std::vector<std::pair<std::string, std::string>> headers, BodyReader body);

  const std::string& method() const { return method_; }
  const std::string& target() const { return target_; }  // as sent
  // The decoded path without the query; empty when the target is malformed.
  const std::string& path() const { return path_; }
  // The first value of a header (names compare without case), "" when absent.
  std::string header(std::string_view name) const;
  // Every header in the order received.
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  // The first value of a query parameter, "" when absent.
  std::string query(std::string_view key) const;
  // Reads up to `n` bytes of the body; 0 at its end. An error means the
  // connection broke off before the body was complete.
  std::expected<size_t, base::Error> read(char* buf, size_t n) { return body_(buf, n); }

 private:
  std::string method_, target_, path_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::pair<std::string, std::string>> query_;
  BodyReader body_;
};

// Reads the body up to `limit` bytes (less when it ends first).
std::expected<std::string, base::Error> readUpTo(Request& req, size_t limit);

class Response {
 public:
  virtual ~Response() = default;

  void setStatus(int status) { status_ = status; }
  void setHeader(std::string name, std::string value);
  int status() const { return status_; }

  // Sends the status, the headers and the whole body.
  bool send(std::string_view body);
  // Sends the status and headers announcing `length` bytes of body, which
  // follow through `write`. For a HEAD request the body is not sent.
  bool start(uint64_t length);
  bool write(std::string_view chunk);
  // Sends `length` bytes of `file` from `offset` as (part of) the body. False
  // when the file ends early or fails, or the connection fails.
  bool writeFile(platform::InFile& file, uint64_t offset, uint64_t length);
  bool started() const { return started_; }
  // Sends nothing and closes the connection, as a peer that broke off.
  void abandon() {
    started_ = true;
    dropConnection();
  }

 protected:
  struct Head {
    int status;
    const std::vector<std::pair<std::string, std::string>>& headers;
    uint64_t length;
  };
  virtual bool writeHead(const Head& head) = 0;
  virtual bool writeBody(std::string_view chunk) = 0;
  // Reads the file in chunks and writes them; a connection that can hand a
  // file to the system whole does better.
  virtual bool writeFileBody(platform::InFile& file, uint64_t offset, uint64_t length);
  virtual bool isHead() const = 0;
  virtual void dropConnection() {}

 private:
  int status_ = 200;
  bool started_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
};

using Handler = std::function<void(Request&, Response&)>;

// A TCP listener, opened before serving starts so that holding the port can
// decide which process is the running instance.
class Listener {
 public:
  // Opens a listener on the IPv4 address `host` and `port` (0: any free port).
  static std::expected<Listener, base::Error> open(const std::string& host, int port);
  Listener(Listener&&) noexcept;
  ~Listener();
  int port() const;

 private:
  friend class Server;
  struct Impl;
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether the process listening on 127.0.0.1:`port` runs as the user running
// this one. False when it runs as another, when none listens, or when its
// owner cannot be told.
bool listenerIsOurs(int port);

struct ServerOptions {
  // The whole head of a request must arrive within this time.
  std::chrono::milliseconds readHeaderTimeout{5000};
  // A body read that gets no byte for this long ends the connection, and
  // the handler's read fails as if the client had broken off: a client that
  // stops sending in the middle of an upload holds no thread or half-written
  // folder for longer than this.
  std::chrono::milliseconds bodyIdleTimeout{60000};
  // A reply that the client takes no byte of for this long ends the
  // connection.
  std::chrono::milliseconds writeTimeout{30000};
  // Connections served at once; the one that has waited longest on its
  // client makes room for a new one past this.
  size_t maxConnections = 32;
  // Whether a client whose socket belongs to another user of the machine
  // gets 403 "forbidden" on every request.
  bool sameUserOnly = true;
};

class Server {
 public:
  Server(Listener listener, Handler handler, ServerOptions options = {});
  ~Server();  // stops serving and waits for every connection to end
  int port() const;
  // Serves until `stop`; returns at once after it.
  void serve();
  // Closes the listener and every open connection; waits for handlers to end.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web

// A plain HTTP/1.1 client for tests, talking to a server on loopback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HttpResult {
  int status = 0;  // 0 when the connection failed
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of a header (case-insensitive), "" when absent.
  std::string header(const std::string& name) const;
};

struct HttpRequest {
  std::string method = "POST";
  std::string target = "/";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The Host header: by default "127.0.0.1:<port>"; `noHost` sends none.
  std::string host;
  bool noHost = false;
};

HttpResult httpSend(int port, const HttpRequest& req);

// A POST of `body` to `path` with the page's token, and `extra` header fields.
HttpResult postWithToken(int port, const std::string& token, const std::string& path,
                         const std::string& body,
                         std::vector<std::pair<std::string, std::string>> extra = {});

// Writes `raw` bytes to the server and reads the answer until it closes the
// connection or `waitMs` passes; gives what came back. `sent`, when given, is
// called once the bytes are written, while the connection is still open.
std::string rawExchange(int port, const std::string& raw, int waitMs = 2000,
                        const std::function<void()>& sent = {});

// Sends `head` (request line and header fields, without the blank line that
// ends them; a Host field is added), then `sendBytes` bytes of body made in
// chunks by `fill(offset, buf, n)`, never holding the body in memory. With
// `halfClose` the sending side is shut after them, as a client that breaks
// off. Gives the answer, status 0 when none came.
HttpResult streamRequest(int port, const std::string& head, uint64_t sendBytes,
                         const std::function<void(uint64_t, char*, size_t)>& fill,
                         bool halfClose = false);

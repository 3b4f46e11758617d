// The HTTPS client: one request at a time per call, any number of calls at
// once from any threads. Connections, name look-ups and TLS sessions are
// reused between calls. TLS is checked against the system's certificate store,
// and the system's proxy settings apply.
//
// Only the headers a request names are sent, besides those the transport needs
// (Host, Content-Length and the like): no Content-Type is added on its own.
// Nothing about a request (its address, its headers) is ever written to a log
// or put into an error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/cancel.h"
#include "platform/files.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST" (any other is sent as named)
  std::string url;             // http:// or https:// only
  HttpHeaders headers;         // values must not hold line breaks or NUL
  // The body: `body` in memory (not copied; it must outlive the call), or
  // when `bodyFile` is set, `bodyLength` bytes of that file from byte
  // `bodyOffset`, read from disk while they are sent.
  std::string_view body;
  InFile* bodyFile = nullptr;
  uint64_t bodyOffset = 0;
  uint64_t bodyLength = 0;
  // When set and raised (before or during the call), the transfer stops
  // within about a second and the call fails.
  Cancel* cancel = nullptr;
  // Bytes of the answer's body kept; the rest is not read.
  size_t bodyLimit = std::numeric_limits<size_t>::max();

  // Header values may carry a key: every copy wipes them when it goes.
  HttpRequest() = default;
  HttpRequest(const HttpRequest&) = default;
  HttpRequest(HttpRequest&&) = default;
  HttpRequest& operator=(const HttpRequest&) = default;
  HttpRequest& operator=(HttpRequest&&) = default;
  ~HttpRequest();
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // those of the final answer, names as sent
  std::string body;     // what was read, at most the request's limit
  // The first value of a header (names compare without case), "" when absent.
  std::string header(std::string_view name) const;
};

class HttpClient {
 public:
  // `timeout` bounds each request as a whole: connecting, sending the body and
  // reading the answer.
  explicit HttpClient(std::chrono::milliseconds timeout);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request. Fails when no answer came: the request could not be
  // sent, the peer could not be reached or spoke no HTTP, or the time-out ran
  // out before the answer's status and headers had arrived. Once they have,
  // the answer counts: a failure while reading its body (the time-out, a
  // broken connection, the limit) ends the body where it stopped.
  std::expected<HttpResponse, base::Error> send(const HttpRequest& req);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The client the whole process shares, with a time-out of 15 minutes.
HttpClient& sharedHttpClient();

}  // namespace platform

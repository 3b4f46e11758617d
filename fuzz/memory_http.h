// A request and a response in memory, so that a fuzz target can call a
// handler or an endpoint directly, without a socket.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/http.h"

// A request whose body is `body`, handed out at most `chunk` bytes per read.
inline web::Request memoryRequest(std::string method, std::string target,
                                  std::vector<std::pair<std::string, std::string>> headers,
                                  std::string body, size_t chunk = 1 << 20) {
  auto state = std::make_shared<std::pair<std::string, size_t>>(std::move(body), 0);
  return web::Request(std::move(method), std::move(target), std::move(headers),
                      [state, chunk](char* buf, size_t n) -> std::expected<size_t, base::Error> {
                        auto& [data, at] = *state;
                        size_t k = std::min({n, chunk, data.size() - at});
                        std::memcpy(buf, data.data() + at, k);
                        at += k;
                        return k;
                      });
}

// Records what a handler sends.
class MemoryResponse : public web::Response {
 public:
  explicit MemoryResponse(bool head = false) : head_(head) {}

  int sentStatus = 0;  // 0 until the head is sent
  std::vector<std::pair<std::string, std::string>> sentHeaders;
  uint64_t announced = 0;  // the length the head announced
  std::string body;

  std::string sentHeader(std::string_view name) const {
    for (const auto& [k, v] : sentHeaders) {
      if (k.size() == name.size() &&
          std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return "";
  }

 protected:
  bool writeHead(const Head& h) override {
    sentStatus = h.status;
    sentHeaders = h.headers;
    announced = h.length;
    return true;
  }
  bool writeBody(std::string_view chunk) override {
    body += chunk;
    return true;
  }
  bool isHead() const override { return head_; }

 private:
  bool head_;
};

#include "support/http_client.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string HttpResult::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (beast::iequals(k, name)) return v;
  }
  return "";
}

HttpResult httpSend(int port, const HttpRequest& req) {
  HttpResult out;
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port)),
                 ec);
  if (ec) return out;
  http::request<http::string_body> r;
  r.method_string(req.method);
  r.target(req.target);
  r.version(11);
  if (!req.noHost) {
    r.set(http::field::host,
          req.host.empty() ? "127.0.0.1:" + std::to_string(port) : req.host);
  }
  // insert adds a field without replacing one of the same name, so a test can send repeated
  // headers.
  for (const auto& [k, v] : req.headers) r.insert(k, v);
  r.body() = req.body;
  // Sets the Content-Length, which an empty POST needs as 0; a GET or HEAD without a body goes out
  // without one.
  if ((req.method != "GET" && req.method != "HEAD") || !req.body.empty()) r.prepare_payload();
  http::write(stream, r, ec);
  if (ec) return out;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The parser's default limit would refuse large answers.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // An answer to HEAD may state a length but has no body; without this the read would wait for
  // bytes that never come.
  parser.skip(req.method == "HEAD");
  http::read(stream, buffer, parser, ec);
  if (ec) return out;
  auto& res = parser.get();
  out.status = res.result_int();
  for (const auto& f : res) out.headers.emplace_back(f.name_string(), f.value());
  out.body = std::move(res.body());
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

HttpResult postWithToken(int port, const std::string& token, const std::string& path,
                         const std::string& body,
                         std::vector<std::pair<std::string, std::string>> extra) {
  HttpRequest r;
  r.target = path;
  r.body = body;
  r.headers = {{"X-Token", token}};
  // Added after the token, so an X-Token among them is sent as a second header and does not
  // replace the first.
  for (auto& h : extra) r.headers.push_back(std::move(h));
  return httpSend(port, r);
}

std::string rawExchange(int port, const std::string& raw, int waitMs,
                        const std::function<void()>& sent) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port)),
                 ec);
  if (ec) return "";
  asio::write(stream, asio::buffer(raw), ec);
  if (sent) sent();
  std::string got;
  char buf[4096];
  // The expiry works only on asynchronous operations, hence the async read below. It is set once,
  // so waitMs bounds all the reads together.
  stream.expires_after(std::chrono::milliseconds(waitMs));
  for (;;) {
    size_t n = 0;
    bool done = false;
    stream.async_read_some(asio::buffer(buf), [&](beast::error_code e, size_t k) {
      ec = e;
      n = k;
      done = true;
    });
    // The context stops when it runs out of work and would not run the next read without a
    // restart.
    ioc.restart();
    ioc.run();
    // A timeout and a close by the server both end here, and the bytes received until then are
    // returned.
    if (!done || ec) break;
    got.append(buf, n);
  }
  return got;
}

HttpResult streamRequest(int port, const std::string& head, uint64_t sendBytes,
                         const std::function<void(uint64_t, char*, size_t)>& fill,
                         bool halfClose) {
  HttpResult out;
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port)),
                 ec);
  if (ec) return out;
  // The head must come without its final line break, as in "POST /x HTTP/1.1\r\nContent-Length:
  // 5"; Host and the blank line follow here.
  std::string start = head + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  asio::write(socket, asio::buffer(start), ec);
  std::vector<char> buf(1 << 20);
  for (uint64_t sent = 0; !ec && sent < sendBytes;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), sendBytes - sent));
    // fill is told the position in the body: 2.5 MiB goes out as blocks at 0, 1048576 and 2097152,
    // the last of 524288 bytes.
    fill(sent, buf.data(), n);
    asio::write(socket, asio::buffer(buf.data(), n), ec);
    sent += n;
  }
  // A server that answers before reading everything may have closed its
  // side; its answer can still be waiting to be read.
  if (halfClose) socket.shutdown(tcp::socket::shutdown_send, ec);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  http::read(socket, buffer, parser, ec);
  // A complete header is enough for a result, even when the connection broke during the body; the
  // part received is then returned.
  if (!parser.is_header_done()) return out;
  auto& res = parser.get();
  out.status = res.result_int();
  for (const auto& f : res) out.headers.emplace_back(f.name_string(), f.value());
  out.body = std::move(res.body());
  return out;
}

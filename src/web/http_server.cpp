// The server on Boost.Beast. Each connection gets a thread and an io_context
// of its own; its socket operations are asynchronous only so that a timer can
// bound the wait for a request's headers and so that `stop` can close it from
// another thread. Handler code runs synchronously on the connection's thread.
#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/listen.h"
#include "web/http.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Listener::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
};

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::Listener(Listener&&) noexcept = default;
Listener::~Listener() = default;

std::expected<Listener, base::Error> Listener::open(const std::string& host, int port) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  auto address = asio::ip::make_address_v4(host, ec);
  if (ec) return base::fail(ec.message());
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& a = impl->acceptor;
  a.open(endpoint.protocol(), ec);
  // A second listener on the same port must be refused: the platform knows
  // the option that does so.
  if (!ec && !platform::prepareListener(static_cast<uintptr_t>(a.native_handle()))) {
    ec = asio::error::address_in_use;
  }
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return base::fail(ec.message());
  return Listener(std::move(impl));
}

int Listener::port() const { return impl_->acceptor.local_endpoint().port(); }

namespace {

constexpr size_t kHeaderLimit = 1 << 20;
constexpr size_t kDrainLimit = 256 * 1024;  // unread body we still skip to keep the connection

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  asio::io_context ioc;
  std::optional<beast::tcp_stream> stream;

  // Closes the socket from any thread; the connection's thread notices at
  // its next socket operation.
  void close() {
    asio::post(ioc, [this] {
      beast::error_code ec;
      stream->socket().shutdown(tcp::socket::shutdown_both, ec);
      stream->socket().close(ec);
    });
  }

  void run(const Handler& handler, const ServerOptions& options);

  // Runs one asynchronous operation to its end on this thread.
  template <class Init>
  beast::error_code await(Init&& init) {
    beast::error_code result;
    init([&result](beast::error_code ec, size_t) { result = ec; });
    ioc.restart();
    ioc.run();
    return result;
  }

 private:
  bool serveOne(const Handler& handler, const ServerOptions& options);
  beast::flat_buffer buffer_;
};

class SocketResponse : public Response {
 public:
  SocketResponse(Connection& c, bool head, bool keepAlive)
      : c_(c), head_(head), keepAlive_(keepAlive) {}
  bool failed() const { return failed_; }
  bool keepAlive() const { return keepAlive_; }
  void dropKeepAlive() { keepAlive_ = false; }

 protected:
  bool writeHead(const Head& head) override {
    http::response<http::empty_body> res;
    res.version(11);
    res.result(static_cast<unsigned>(head.status));
    for (const auto& [name, value] : head.headers) res.insert(name, value);
    // A 304 carries no body, and a length there would describe the 200's.
    if (head.status != 304) res.set(http::field::content_length, std::to_string(head.length));
    res.keep_alive(keepAlive_);
    http::response_serializer<http::empty_body> sr(res);
    return ok(c_.await([&](auto h) { http::async_write_header(*c_.stream, sr, h); }));
  }
  bool writeBody(std::string_view chunk) override {
    return ok(c_.await(
        [&](auto h) { asio::async_write(*c_.stream, asio::buffer(chunk.data(), chunk.size()), h); }));
  }
  bool isHead() const override { return head_; }

 private:
  bool ok(beast::error_code ec) {
    if (ec) failed_ = true;
    return !failed_;
  }
  Connection& c_;
  bool head_, keepAlive_, failed_ = false;
};

bool Connection::serveOne(const Handler& handler, const ServerOptions& options) {
  http::request_parser<http::buffer_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // endpoints set their own limits

  stream->expires_after(options.readHeaderTimeout);
  beast::error_code ec =
      await([&](auto h) { http::async_read_header(*stream, buffer_, parser, h); });
  stream->expires_never();
  if (ec) {
    if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
        ec != asio::error::operation_aborted && ec != asio::error::connection_reset &&
        ec != asio::error::eof) {
      static constexpr std::string_view bad =
          "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Connection: close\r\nContent-Length: 11\r\n\r\nBad Request";
      await([&](auto h) { asio::async_write(*stream, asio::buffer(bad.data(), bad.size()), h); });
    }
    return false;
  }

  const auto& msg = parser.get();
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& f : msg) headers.emplace_back(f.name_string(), f.value());
  bool expectContinue = beast::iequals(msg[http::field::expect], "100-continue");
  bool broken = false;

  auto readBody = [&](char* buf, size_t n) -> std::expected<size_t, base::Error> {
    if (parser.is_done() || n == 0) return 0;
    if (broken) return base::fail("the connection broke off");
    if (expectContinue) {
      expectContinue = false;
      static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
      await([&](auto h) { asio::async_write(*stream, asio::buffer(cont.data(), cont.size()), h); });
    }
    for (;;) {
      auto& body = parser.get().body();
      body.data = buf;
      body.size = n;
      body.more = true;
      // One read from the socket at a time, so that the time-out measures
      // silence, not the time a slow client takes to fill `buf`.
      stream->expires_after(options.bodyIdleTimeout);
      beast::error_code rec =
          await([&](auto h) { http::async_read_some(*stream, buffer_, parser, h); });
      stream->expires_never();
      if (rec == http::error::need_buffer) rec = {};
      size_t got = n - parser.get().body().size;
      if (rec) {
        broken = true;
        return base::fail("the connection broke off");
      }
      if (got > 0 || parser.is_done()) return got;
    }
  };

  Request req(std::string(msg.method_string()), std::string(msg.target()), std::move(headers),
              readBody);
  SocketResponse res(*this, msg.method() == http::verb::head, msg.keep_alive());
  handler(req, res);
  if (!res.started()) res.send("");

  // Skip a small unread body so the connection can serve the next request.
  if (!broken && !parser.is_done()) {
    char sink[16384];
    size_t skipped = 0;
    while (!parser.is_done() && skipped < kDrainLimit) {
      auto n = readBody(sink, sizeof sink);
      if (!n) break;
      skipped += *n;
    }
    if (!parser.is_done()) res.dropKeepAlive();
  }
  return !broken && !res.failed() && res.keepAlive();
}

void Connection::run(const Handler& handler, const ServerOptions& options) {
  // Beast reads no more than the buffer's free room (at least 512 bytes) at
  // a time; without room a large body would come in 512-byte reads.
  buffer_.reserve(64 * 1024);
  while (serveOne(handler, options)) {
  }
  beast::error_code ec;
  stream->socket().shutdown(tcp::socket::shutdown_both, ec);
  stream->socket().close(ec);
}

}  // namespace

struct Server::Impl {
  Listener listener;
  Handler handler;
  ServerOptions options;
  std::mutex mu;
  std::condition_variable idle;
  std::set<std::shared_ptr<Connection>> open;
  bool stopping = false;

  void acceptNext() {
    auto conn = std::make_shared<Connection>();
    listener.impl_->acceptor.async_accept(
        conn->ioc.get_executor(), [this, conn](beast::error_code ec, tcp::socket socket) {
          if (ec == asio::error::operation_aborted) return;
          if (!ec) begin(conn, std::move(socket));
          if (ec) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // e.g. out of descriptors
          acceptNext();
        });
  }

  void begin(const std::shared_ptr<Connection>& conn, tcp::socket socket) {
    {
      std::lock_guard lock(mu);
      if (stopping) return;
      open.insert(conn);
    }
    // Replies go out as a head and a body in two writes; without this the
    // body waits for the peer's delayed acknowledgement of the head (~40 ms).
    beast::error_code nodelay;
    socket.set_option(tcp::no_delay(true), nodelay);
    conn->stream.emplace(std::move(socket));
    std::thread([this, conn] {
      conn->run(handler, options);
      std::lock_guard lock(mu);
      open.erase(conn);
      idle.notify_all();
    }).detach();
  }

  void stop() {
    asio::post(listener.impl_->ioc, [this] {
      beast::error_code ec;
      listener.impl_->acceptor.close(ec);
    });
    std::unique_lock lock(mu);
    stopping = true;
    for (const auto& c : open) c->close();
    idle.wait(lock, [this] { return open.empty(); });
  }
};

Server::Server(Listener listener, Handler handler, ServerOptions options)
    : impl_(new Impl{std::move(listener), std::move(handler), options}) {}

Server::~Server() {
  impl_->stop();
}

int Server::port() const { return impl_->listener.port(); }

void Server::serve() {
  impl_->acceptNext();
  impl_->listener.impl_->ioc.run();
}

void Server::stop() { impl_->stop(); }

}  // namespace web

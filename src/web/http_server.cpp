// The server on Boost.Beast. Each connection gets a thread and an io_context
// of its own; its socket operations are asynchronous only so that a timer can
// bound the wait for a request's headers and so that `stop` can close it from
// another thread. Handler code runs synchronously on the connection's thread.
#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/listen.h"
#include "platform/send_file.h"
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
  std::atomic<bool> closing = false;

  // Closes the socket from any thread; the connection's thread notices at
  // its next socket operation.
  void close() {
    closing = true;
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
    init([&result](beast::error_code ec, size_t = 0) { result = ec; });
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
  void dropConnection() override {
    failed_ = true;
    pendingHead_.clear();
  }
  void dropKeepAlive() { keepAlive_ = false; }

  // Sends a head that no body has taken along yet.
  void flushHead() {
    if (pendingHead_.empty() || failed_) return;
    std::string head = std::move(pendingHead_);
    pendingHead_.clear();
    ok(c_.await(
        [&](auto h) { asio::async_write(*c_.stream, asio::buffer(head.data(), head.size()), h); }));
  }

 protected:
  // The head waits for the start of the body, so that both leave in one
  // write (and one packet, for a small reply).
  bool writeHead(const Head& head) override {
    http::response<http::empty_body> res;
    res.version(11);
    res.result(static_cast<unsigned>(head.status));
    for (const auto& [name, value] : head.headers) res.insert(name, value);
    // A 304 carries no body, and a length there would describe the 200's.
    if (head.status != 304) res.set(http::field::content_length, std::to_string(head.length));
    res.keep_alive(keepAlive_);
    std::ostringstream out;
    out << res.base();
    pendingHead_ = std::move(out).str();
    return true;
  }

  bool writeBody(std::string_view chunk) override {
    if (failed_) return false;
    if (pendingHead_.empty()) {
      return ok(c_.await([&](auto h) {
        asio::async_write(*c_.stream, asio::buffer(chunk.data(), chunk.size()), h);
      }));
    }
    std::array<asio::const_buffer, 2> both{asio::buffer(pendingHead_),
                                           asio::buffer(chunk.data(), chunk.size())};
    bool sent = ok(c_.await([&](auto h) { asio::async_write(*c_.stream, both, h); }));
    pendingHead_.clear();
    return sent;
  }

  bool writeFileBody(platform::InFile& file, uint64_t offset, uint64_t length) override {
    if (!platform::canSendFile()) {
      // A file that ends early leaves the body short of its announced
      // length: the connection cannot carry another reply after it.
      if (!Response::writeFileBody(file, offset, length)) failed_ = true;
      return !failed_;
    }
    if (failed_) return false;
    auto& socket = c_.stream->socket();
    // The head goes out held back, to leave with the file's first bytes. The
    // socket is asked directly, without a turn of the connection's loop: it
    // waits only when the socket is full.
    beast::error_code ec;
    if (!socket.non_blocking()) socket.non_blocking(true, ec);
    size_t headSent = 0;
    while (!ec && headSent < pendingHead_.size()) {
      headSent += socket.send(
          asio::buffer(pendingHead_.data() + headSent, pendingHead_.size() - headSent),
          platform::holdForMoreFlag(), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        ec = c_.await([&](auto h) { socket.async_wait(tcp::socket::wait_write, h); });
      }
    }
    if (!ok(ec)) return false;
    pendingHead_.clear();
    const auto handle = static_cast<uintptr_t>(socket.native_handle());
    while (length > 0) {
      // `stop` closes the socket through the connection's own loop, which a
      // file that never fills the socket's buffer would not give a turn.
      if (c_.closing) return ok(asio::error::operation_aborted);
      size_t want = static_cast<size_t>(std::min<uint64_t>(length, 1u << 30));
      auto r = platform::sendFileSome(handle, file, offset, want);
      if (!r) return ok(asio::error::broken_pipe);
      if (r->wouldBlock) {
        if (!ok(c_.await([&](auto h) { socket.async_wait(tcp::socket::wait_write, h); }))) {
          return false;
        }
        continue;
      }
      if (r->sent == 0) return ok(asio::error::eof);  // the file is shorter than it was
      offset += r->sent;
      length -= r->sent;
    }
    return true;
  }

  bool isHead() const override { return head_; }

 private:
  bool ok(beast::error_code ec) {
    if (ec) failed_ = true;
    return !failed_;
  }
  Connection& c_;
  bool head_, keepAlive_, failed_ = false;
  std::string pendingHead_;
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
  res.flushHead();

  // Skip a small unread body so the connection can serve the next request.
  if (!broken && !res.failed() && !parser.is_done()) {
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
    // A reply's head leaves with the start of its body, but a body written
    // in several pieces must not wait for the peer's delayed acknowledgement
    // of the one before (~40 ms).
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

// The server on Boost.Beast. Each connection gets a thread and an io_context
// of its own; its socket operations are asynchronous only so that a timer can
// bound each wait and so that `stop` can close it from another thread.
// Handler code runs synchronously on the connection's thread.
//
// What a client can make the server hold is bounded: at most
// `ServerOptions::maxConnections` at once (a new one beyond that pushes out
// the one that has waited longest on its client), a head of
// `kHeadLimit` bytes, a read buffer of `kBufferLimit` bytes (which also bounds
// a chunk-size line and a trailer), and a time for every wait on the client.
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
#include "platform/peer.h"
#include "platform/send_file.h"
#include "platform/wipe.h"
#include "web/envelope.h"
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

constexpr size_t kHeadLimit = 32 * 1024;    // more than the page sends, cookies and all
constexpr size_t kBufferLimit = 48 * 1024;  // below the 64 KiB a Beast field may hold
constexpr size_t kChunkExtensionLimit = 256;
constexpr size_t kDrainLimit = 256 * 1024;  // unread body we still skip to keep the connection
// After a refusal, what of the body has already come is read away before the
// socket closes (so that the reply is not lost to a reset), but no more.
constexpr size_t kLingerLimit = 256 * 1024;
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr size_t kMaxEnding = 4;  // connections pushed out and not yet ended

using SteadyClock = std::chrono::steady_clock;

// What a connection's thread is doing, for choosing which to push out.
enum class Phase : int {
  busy,     // inside a handler, or reading a body: never pushed out
  idle,     // waiting for the first byte of a request
  waiting,  // waiting on the client in the middle of a head, or for it to read
};

// Statuses after which the rest of a body is not read at the client's pace.
bool isRefusal(int status) {
  return status == 403 || status == 405 || status == 413 || status == 431;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  asio::io_context ioc;
  std::optional<beast::tcp_stream> stream;
  std::optional<asio::steady_timer> timer;
  std::atomic<bool> closing = false;
  std::atomic<Phase> phase = Phase::idle;
  std::atomic<SteadyClock::rep> since = SteadyClock::now().time_since_epoch().count();
  // Whether the peer's socket belongs to another user: every request then
  // gets 403 and nothing else.
  bool foreign = false;

  void enter(Phase p) {
    since = SteadyClock::now().time_since_epoch().count();
    phase = p;
  }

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

  // The same, ended with `beast::error::timeout` when it has not finished
  // within `limit`; the connection is in `p` meanwhile.
  template <class Init>
  beast::error_code awaitFor(Phase p, std::chrono::milliseconds limit, Init&& init) {
    Phase before = phase;
    enter(p);
    bool timedOut = false;
    timer->expires_after(limit);
    timer->async_wait([this, &timedOut](beast::error_code ec) {
      if (ec) return;
      timedOut = true;
      beast::error_code ignored;
      stream->socket().cancel(ignored);
    });
    beast::error_code result;
    init([this, &result](beast::error_code ec, size_t = 0) {
      result = ec;
      timer->cancel();
    });
    ioc.restart();
    ioc.run();
    enter(before);
    if (timedOut && result) return beast::error::timeout;
    return result;
  }

  // A write, or a wait for room to write: the client is waited on.
  template <class Init>
  beast::error_code awaitWrite(Init&& init) {
    return awaitFor(Phase::waiting, writeTimeout, std::forward<Init>(init));
  }

  std::chrono::milliseconds writeTimeout{30000};

  // Ends the connection after a reply that leaves a body unread.
  void lingerAndClose();

  // Whether a whole request head has arrived: in the buffer, or with the
  // bytes the socket holds (looked at, not taken).
  bool headHere() {
    beast::error_code ec;
    size_t waiting = stream->socket().available(ec);
    if (ec) waiting = 0;
    std::string seen(beast::buffers_to_string(buffer_.data()));
    size_t had = seen.size();
    seen.resize(had + std::min(waiting, kHeadLimit));
    size_t got = seen.size() > had
                     ? stream->socket().receive(asio::buffer(seen.data() + had, seen.size() - had),
                                                tcp::socket::message_peek, ec)
                     : 0;
    if (ec) got = 0;
    seen.resize(had + got);
    return seen.find("\r\n\r\n") != std::string::npos;
  }

  // What has been read from the socket and not yet parsed.
  beast::flat_buffer& buffer() { return buffer_; }

 private:
  bool serveOne(const Handler& handler, const ServerOptions& options);
  beast::flat_buffer buffer_{kBufferLimit};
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
    ok(c_.awaitWrite(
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
      return ok(c_.awaitWrite([&](auto h) {
        asio::async_write(*c_.stream, asio::buffer(chunk.data(), chunk.size()), h);
      }));
    }
    std::array<asio::const_buffer, 2> both{asio::buffer(pendingHead_),
                                           asio::buffer(chunk.data(), chunk.size())};
    bool sent = ok(c_.awaitWrite([&](auto h) { asio::async_write(*c_.stream, both, h); }));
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
      headSent +=
          socket.send(asio::buffer(pendingHead_.data() + headSent, pendingHead_.size() - headSent),
                      platform::holdForMoreFlag(), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        ec = c_.awaitWrite([&](auto h) { socket.async_wait(tcp::socket::wait_write, h); });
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
        if (!ok(c_.awaitWrite([&](auto h) { socket.async_wait(tcp::socket::wait_write, h); }))) {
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

// Reads a request's body for its handler, a piece at a time: invites the
// client to send (100-continue) on the first read, and remembers whether the
// connection broke off and whether the body's framing was what broke it.
class BodyReader {
 public:
  using Parser = http::request_parser<http::buffer_body>;
  BodyReader(Connection& c, Parser& parser, const SocketResponse& res,
             std::chrono::milliseconds idleTimeout, bool expectContinue)
      : c_(c), parser_(parser), res_(res), idleTimeout_(idleTimeout),
        expectContinue_(expectContinue) {}

  std::expected<size_t, base::Error> read(char* buf, size_t n) {
    if (parser_.is_done() || n == 0) return 0;
    if (broken_) return base::fail("the connection broke off");
    if (expectContinue_) {
      expectContinue_ = false;
      // Once a reply is on its way the client must not be invited to send.
      if (res_.started()) {
        broken_ = true;
        return base::fail("the connection broke off");
      }
      static constexpr std::string_view cont = "HTTP/1.1 100 Continue\r\n\r\n";
      c_.awaitWrite(
          [&](auto h) { asio::async_write(*c_.stream, asio::buffer(cont.data(), cont.size()), h); });
    }
    for (;;) {
      auto& body = parser_.get().body();
      body.data = buf;
      body.size = n;
      body.more = true;
      // One read from the socket at a time, so that the time-out measures
      // silence, not the time a slow client takes to fill `buf`.
      c_.stream->expires_after(idleTimeout_);
      beast::error_code rec = c_.await(
          [&](auto h) { http::async_read_some(*c_.stream, c_.buffer(), parser_, h); });
      c_.stream->expires_never();
      if (rec == http::error::need_buffer) rec = {};
      size_t got = n - parser_.get().body().size;
      if (rec) {
        broken_ = true;
        malformed_ = rec.category() == http::make_error_code(http::error::bad_chunk).category() ||
                     rec == http::error::buffer_overflow;
        return base::fail("the connection broke off");
      }
      if (got > 0 || parser_.is_done()) return got;
    }
  }

  bool broken() const { return broken_; }
  bool malformed() const { return malformed_; }
  // The client was told to wait for an invitation it never got.
  bool continueOwed() const { return expectContinue_; }

 private:
  Connection& c_;
  Parser& parser_;
  const SocketResponse& res_;
  std::chrono::milliseconds idleTimeout_;
  bool expectContinue_;
  bool broken_ = false;
  bool malformed_ = false;
};

// Answers a request that never reaches a handler, in the envelope's form,
// and ends the connection after it.
bool refuse(Connection& c, int status, std::string_view message);

bool Connection::serveOne(const Handler& handler, const ServerOptions& options) {
  // Kept by reference in the parser, so it is made first.
  auto onChunk = [](std::uint64_t, beast::string_view extensions, beast::error_code& ec) {
    if (extensions.size() > kChunkExtensionLimit) ec = http::error::bad_chunk_extension;
  };
  http::request_parser<http::buffer_body> parser;
  parser.header_limit(kHeadLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // endpoints set their own limits
  parser.on_chunk_header(onChunk);

  // An idle connection first waits for a byte, so that it can be told from
  // one in the middle of a head; one whose request is already there never
  // counts as idle.
  beast::error_code ec;
  if (buffer_.size() == 0 && stream->socket().available(ec) == 0) {
    ec = awaitFor(Phase::idle, options.readHeaderTimeout,
                  [&](auto h) { stream->socket().async_wait(tcp::socket::wait_read, h); });
    if (ec || closing) return false;
  }
  // A head that is here whole is read at once: only one still coming
  // leaves the connection waiting on its client.
  enter(headHere() ? Phase::busy : Phase::waiting);
  stream->expires_after(options.readHeaderTimeout);
  ec = await([&](auto h) { http::async_read_header(*stream, buffer_, parser, h); });
  stream->expires_never();
  enter(Phase::busy);
  if (ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return refuse(*this, 431, "request header too large");
    }
    if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
        ec != asio::error::operation_aborted && ec != asio::error::connection_reset &&
        ec != asio::error::eof) {
      return refuse(*this, 400, "bad request");
    }
    return false;
  }

  const auto& msg = parser.get();
  // A framing other than chunked would leave the body's end unknown.
  if (msg.count(http::field::transfer_encoding) > 0 && !parser.chunked()) {
    return refuse(*this, 400, "bad request");
  }
  // Two of the fields the checks read would leave in doubt which one they
  // tested: refused as a wrong token or Host is.
  if (foreign || msg.count(http::field::host) > 1 || msg.count("X-Token") > 1) {
    return refuse(*this, 403, "forbidden");
  }

  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& f : msg) headers.emplace_back(f.name_string(), f.value());
  SocketResponse res(*this, msg.method() == http::verb::head, msg.keep_alive());
  BodyReader body(*this, parser, res, options.bodyIdleTimeout,
                  beast::iequals(msg[http::field::expect], "100-continue"));
  auto readBody = [&body](char* buf, size_t n) { return body.read(buf, n); };

  Request req(std::string(msg.method_string()), std::string(msg.target()), std::move(headers),
              readBody);
  handler(req, res);
  if (!res.started()) {
    if (body.malformed()) {
      res.dropKeepAlive();
      errorReply(res, 400, "bad request");
    } else {
      res.send("");
    }
  }
  res.flushHead();

  if (!body.broken() && !res.failed() && !parser.is_done()) {
    if (isRefusal(res.status()) || body.continueOwed()) {
      lingerAndClose();
      return false;
    }
    // Skip a small unread body so the connection can serve the next request.
    char sink[16384];
    size_t skipped = 0;
    while (!parser.is_done() && skipped < kDrainLimit) {
      auto n = readBody(sink, sizeof sink);
      if (!n) break;
      skipped += *n;
    }
    if (!parser.is_done()) res.dropKeepAlive();
  }
  return !body.broken() && !res.failed() && res.keepAlive();
}

bool refuse(Connection& c, int status, std::string_view message) {
  SocketResponse res(c, false, false);
  errorReply(res, status, message);
  res.flushHead();
  c.lingerAndClose();
  return false;
}

// Ends the sending side, then reads away for a moment what the client has
// already sent: closing with unread bytes would reset the connection and
// could take the reply with it.
void Connection::lingerAndClose() {
  enter(Phase::waiting);  // nothing more is owed to this client
  beast::error_code ec;
  stream->socket().shutdown(tcp::socket::shutdown_send, ec);
  buffer_.clear();
  size_t read = 0;
  auto until = SteadyClock::now() + kLingerTime;
  while (!ec && read < kLingerLimit && SteadyClock::now() < until) {
    stream->expires_at(until);
    char sink[16384];
    size_t got = 0;
    ec = await([&](auto h) {
      stream->async_read_some(asio::buffer(sink), [h, &got](beast::error_code e, size_t n) mutable {
        got = n;
        h(e, n);
      });
    });
    read += got;
  }
  stream->expires_never();
  stream->socket().close(ec);
}

void Connection::run(const Handler& handler, const ServerOptions& options) {
  timer.emplace(ioc);
  writeTimeout = options.writeTimeout;
  // Beast reads no more than the buffer's free room (at least 512 bytes) at
  // a time; without room a large body would come in 512-byte reads.
  buffer_.reserve(kBufferLimit);
  while (serveOne(handler, options)) {
  }
  // What the client sent passed through the buffer, the API key included.
  buffer_.clear();
  auto room = buffer_.prepare(buffer_.capacity());
  platform::wipeMemory(room.data(), room.size());
  beast::error_code ec;
  stream->socket().shutdown(tcp::socket::shutdown_both, ec);
  stream->socket().close(ec);
}

}  // namespace

struct Server::Impl {
  Listener listener;
  Handler handler;
  ServerOptions options;
  asio::steady_timer retry{listener.impl_->ioc};
  std::mutex mu;
  std::condition_variable idle;   // `open` became empty
  std::condition_variable freed;  // a place among the served connections came free
  std::set<std::shared_ptr<Connection>> open;
  std::set<Connection*> pushedOut;  // closed to make room, still ending
  bool stopping = false;

  // Accepts the next connection into `reuse`, or into a new one.
  void acceptNext(std::shared_ptr<Connection> reuse = nullptr) {
    // The connection's loop takes descriptors of its own, some of them only
    // when the accept starts: either may fail when none are left.
    try {
      std::shared_ptr<Connection> conn = reuse ? std::move(reuse) : std::make_shared<Connection>();
      listener.impl_->acceptor.async_accept(
          conn->ioc.get_executor(), [this, conn](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
              // Out of descriptors, most likely: the waiting connection
              // stays queued until one comes free.
              backOff();
              return;
            }
            bool served = false;
            try {
              served = begin(conn, socket);
            } catch (...) {
              // Out of memory, most likely: this connection is dropped, the
              // server goes on.
            }
            if (!served) {
              beast::error_code ignored;
              socket.close(ignored);
              acceptNext(conn);  // never served: its loop can take the next one
              return;
            }
            acceptNext();
          });
    } catch (...) {
      backOff();
    }
  }

  // Out of descriptors (or memory): the connection that has waited longest
  // on its client gives its own back, and accepting goes on in a moment.
  void backOff() {
    {
      std::lock_guard lock(mu);
      if (pushedOut.size() < kMaxEnding) {
        if (auto victim = longestWaiting()) {
          pushedOut.insert(victim.get());
          victim->close();
        }
      }
    }
    retry.expires_after(std::chrono::milliseconds(50));
    retry.async_wait([this](beast::error_code ec) {
      if (!ec) acceptNext();
    });
  }

  size_t served() const { return open.size() - pushedOut.size(); }

  // The connection that has waited longest on its client (for a request,
  // the rest of a head, or room to write); none when all are busy. Oldest
  // first, whatever it waits for: a new client is pushed out last.
  std::shared_ptr<Connection> longestWaiting() {
    std::shared_ptr<Connection> best;
    SteadyClock::rep bestSince = 0;
    for (const auto& c : open) {
      if (pushedOut.contains(c.get()) || c->phase == Phase::busy) continue;
      SteadyClock::rep since = c->since;
      if (!best || since < bestSince) {
        best = c;
        bestSince = since;
      }
    }
    return best;
  }

  // Waits, under `lock`, for room for one more served connection; false
  // when the server stops meanwhile. Connections pushed out end on their own
  // threads, a few at a time, so that their threads too stay bounded.
  bool makeRoom(std::unique_lock<std::mutex>& lock) {
    while (!stopping && (served() >= options.maxConnections || pushedOut.size() >= kMaxEnding)) {
      if (pushedOut.size() < kMaxEnding) {
        if (auto victim = longestWaiting()) {
          pushedOut.insert(victim.get());
          victim->close();
          continue;
        }
      }
      freed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return !stopping;
  }

  // Starts serving `socket` on a thread of its own; false when it is not
  // served (the caller closes it).
  bool begin(const std::shared_ptr<Connection>& conn, tcp::socket& socket) {
    // A client that has already sent its request is not one to push out
    // before its thread has read it.
    beast::error_code ec;
    bool silent = socket.available(ec) == 0 || ec;
    {
      std::unique_lock lock(mu);
      if (!makeRoom(lock)) return false;
      conn->enter(silent ? Phase::idle : Phase::busy);
      open.insert(conn);
    }
    // A reply's head leaves with the start of its body, but a body written
    // in several pieces must not wait for the peer's delayed acknowledgement
    // of the one before (~40 ms).
    beast::error_code nodelay;
    socket.set_option(tcp::no_delay(true), nodelay);
    conn->stream.emplace(std::move(socket));
    try {
      std::thread([this, conn] { serveConnection(conn); }).detach();
    } catch (...) {
      beast::error_code ignored;
      conn->stream->socket().close(ignored);
      end(conn);
    }
    return true;
  }

  void serveConnection(const std::shared_ptr<Connection>& conn) {
    try {
      if (options.sameUserOnly) conn->foreign = !peerIsOurs(conn->stream->socket());
      conn->run(handler, options);
    } catch (...) {
      // Whatever went wrong ends this connection only.
      beast::error_code ec;
      conn->stream->socket().close(ec);
    }
    end(conn);
  }

  // Whether the client's socket belongs to the user running the server.
  static bool peerIsOurs(tcp::socket& socket) {
    beast::error_code ec1, ec2;
    auto local = socket.local_endpoint(ec1);
    auto remote = socket.remote_endpoint(ec2);
    if (ec1 || ec2 || !local.address().is_v4() || !remote.address().is_v4()) return false;
    platform::TcpEnd client{remote.address().to_v4().to_uint(), remote.port()};
    platform::TcpEnd server{local.address().to_v4().to_uint(), local.port()};
    auto ours = platform::tcpSocketIsOurs(client, server);
    return ours && *ours;
  }

  void end(const std::shared_ptr<Connection>& conn) {
    std::lock_guard lock(mu);
    pushedOut.erase(conn.get());
    open.erase(conn);
    freed.notify_all();
    idle.notify_all();
  }

  void stop() {
    asio::post(listener.impl_->ioc, [this] {
      beast::error_code ec;
      listener.impl_->acceptor.close(ec);
      retry.cancel();
    });
    std::unique_lock lock(mu);
    stopping = true;
    freed.notify_all();
    for (const auto& c : open) c->close();
    idle.wait(lock, [this] { return open.empty(); });
  }
};

Server::Server(Listener listener, Handler handler, ServerOptions options)
    : impl_(new Impl{std::move(listener), std::move(handler), options}) {
  // While descriptors are still there: the owner look-ups need one later.
  if (options.sameUserOnly) platform::preparePeerChecks();
}

Server::~Server() { impl_->stop(); }

int Server::port() const { return impl_->listener.port(); }

void Server::serve() {
  impl_->acceptNext();
  impl_->listener.impl_->ioc.run();
}

void Server::stop() { impl_->stop(); }

}  // namespace web

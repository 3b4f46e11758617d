// The WinHTTP client against a loopback server that records what arrives and
// answers with scripted bytes.
#include "platform/http_client.h"

#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_home.h"

namespace platform {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One connection at a time: reads a request (head and Content-Length body),
// keeps it, and lets `answer` write to the socket.
class LoopbackServer {
 public:
  using Answer = std::function<void(tcp::socket&)>;
  // Listens before the thread starts, so a client that connects right after construction waits in
  // the queue and is not refused.
  explicit LoopbackServer(Answer answer) : answer_(std::move(answer)) {
    acceptor_.open(tcp::v4());
    // Port 0 lets the system pick a free port; url() asks the acceptor which one it was.
    acceptor_.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    acceptor_.listen();
    thread_ = std::thread([this] { run(); });
  }
  // Closing the acceptor makes a waiting accept fail, which ends run(). The join also waits for an
  // answer still being given, so a sleeping answer holds up the end of its test block.
  ~LoopbackServer() {
    stop_ = true;
    boost::system::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  // No lock guards these two: run() fills both before it answers, so read them after send() has
  // returned an answer and before the next request.
  std::string head() const { return head_; }
  std::string body() const { return body_; }

 private:
  void run() {
    while (!stop_) {
      tcp::socket socket(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) return;
      std::string data;
      // May read past the blank line; what follows it in the buffer is already the start of the
      // body.
      asio::read_until(socket, asio::dynamic_buffer(data), "\r\n\r\n", ec);
      if (ec) continue;
      // The 4 keeps the blank line in the head, so even the last header has a line break on both
      // sides to search for.
      size_t end = data.find("\r\n\r\n") + 4;
      head_ = data.substr(0, end);
      size_t length = 0;
      // Header names ignore case. The lower-cased copy has the same length, so a position found in
      // it also fits head_.
      std::string lower = head_;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the text searched for, line break included; stoul skips the blank
        // after it and stops at the line's end.
        length = std::stoul(head_.substr(at + 17));
      }
      std::string body = data.substr(end);
      // If 1000 of 250000 bytes came with the head, the read fills the other 249000 from offset
      // 1000 on.
      if (body.size() < length) {
        body.resize(length);
        asio::read(socket, asio::buffer(body.data() + (data.size() - end), length - (data.size() - end)),
                   ec);
      }
      body_ = body;
      answer_(socket);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  asio::io_context ioc_;
  tcp::acceptor acceptor_{ioc_};
  Answer answer_;
  std::thread thread_;
  // Set by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> stop_{false};
  std::string head_, body_;
};

// Errors are dropped, since a client that has reached its body limit or time-out may hang up
// before all is written.
void writeText(tcp::socket& s, const std::string& text) {
  boost::system::error_code ec;
  asio::write(s, asio::buffer(text), ec);
}

LoopbackServer::Answer fixed(std::string text) {
  return [text](tcp::socket& s) { writeText(s, text); };
}

TEST(WindowsHttpClient, SendsTheRequestAsGivenAndReadsTheAnswer) {
  LoopbackServer server(fixed(
      "HTTP/1.1 200 OK\r\nX-Goog-Upload-URL: http://127.0.0.1:1/up?id=1\r\n"
      "Content-Length: 11\r\nContent-Type: application/json\r\n\r\n{\"ok\":true}"));
  HttpClient client(std::chrono::seconds(30));
  HttpRequest req;
  req.method = "POST";
  // The escaped slash has to arrive as %2F, neither decoded nor escaped a second time as %252F.
  req.url = server.url("/v1beta/files?pageSize=200&pageToken=a%2Fb");
  req.headers = {{"x-goog-api-key", "AIza-key"}, {"X-Goog-Upload-Protocol", "resumable"}};
  req.body = "{\"file\":{\"display_name\":\"שיר\"}}";
  auto res = client.send(req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"ok\":true}");
  // Asked for in lower case although the server wrote capitals: the look-up ignores case.
  EXPECT_EQ(res->header("x-goog-upload-url"), "http://127.0.0.1:1/up?id=1");
  EXPECT_EQ(res->header("Content-Type"), "application/json");

  std::string head = server.head();
  EXPECT_TRUE(head.starts_with("POST /v1beta/files?pageSize=200&pageToken=a%2Fb HTTP/1.1\r\n"))
      << head;
  // The line breaks on both sides pin the whole line, so nothing may be added to the value.
  EXPECT_NE(head.find("\r\nx-goog-api-key: AIza-key\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Goog-Upload-Protocol: resumable\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(req.body.size())), std::string::npos);
  // Nothing the request did not name: no type, no accepted types, no cookies.
  for (const char* absent : {"Content-Type", "Accept:", "Cookie"}) {
    EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in " << head;
  }
  EXPECT_EQ(server.body(), req.body);
}

TEST(WindowsHttpClient, StreamsAFileBody) {
  TempHome home;
  std::string data;
  // The client sends a file in pieces of 65536 bytes, and 65536 % 26 is 16, so a repeated or
  // misplaced piece would shift the letters and fail the comparison. The 250000 bytes sent make
  // three full pieces and one of 53392.
  for (int i = 0; i < 300000; i++) data += static_cast<char>('a' + i % 26);
  writeTestFile(home / "song.mp3", data);
  auto file = InFile::open(home / "song.mp3");
  ASSERT_TRUE(file);
  LoopbackServer server(fixed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  HttpRequest req;
  req.method = "POST";
  req.url = server.url("/upload");
  req.headers = {{"Content-Type", "audio/mpeg"}};
  // The request only points at the file, which must stay open until send() returns.
  req.bodyFile = &*file;
  req.bodyLength = 250000;  // less than the whole file: exactly that much is sent
  auto res = sharedHttpClient().send(req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(server.body(), data.substr(0, 250000));
  EXPECT_NE(server.head().find("Content-Length: 250000"), std::string::npos);
}

TEST(WindowsHttpClient, AnswersAreCappedAndRedirectsNotFollowed) {
  std::string big(100000, 'x');
  LoopbackServer server(fixed("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big));
  HttpClient client(std::chrono::seconds(30));
  HttpRequest req;
  // The method is left at its default, which goes out as GET.
  req.url = server.url("/models");
  req.bodyLimit = 1000;
  auto res = client.send(req);
  ASSERT_TRUE(res) << res.error().message;
  // Reaching the limit is no error: the first 1000 bytes count as the body.
  EXPECT_EQ(res->body, std::string(1000, 'x'));
  EXPECT_TRUE(server.head().starts_with("GET /models HTTP/1.1\r\n"));

  // Nothing is expected to listen at the new address, so a client that followed the redirect would
  // return an error and not the 302.
  LoopbackServer moved(fixed(
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 3\r\n\r\nbye"));
  req.url = moved.url("/models");
  res = client.send(req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->header("location"), "http://127.0.0.1:1/elsewhere");
  EXPECT_EQ(res->body, "bye");
}

TEST(WindowsHttpClient, TheTimeOutCoversTheWholeRequest) {
  HttpClient client(std::chrono::milliseconds(1500));
  HttpRequest req;
  {
    // No answer at all before the time-out: an error.
    LoopbackServer silent([](tcp::socket&) { std::this_thread::sleep_for(std::chrono::seconds(4)); });
    req.url = silent.url("/");
    auto start = std::chrono::steady_clock::now();
    auto res = client.send(req);
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().message.starts_with("no answer")) << res.error().message;
    // Measured before the server's destructor waits out the sleep; less than 4 seconds shows that
    // the client's own limit ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  {
    // The head came, the body stalls: the answer counts, its body ends there.
    LoopbackServer stalling([](tcp::socket& s) {
      // Sends 4 of the 100 promised bytes, then keeps the connection open, so only the deadline
      // can end the read.
      writeText(s, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\npart");
      std::this_thread::sleep_for(std::chrono::seconds(4));
    });
    req.url = stalling.url("/");
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->body, "part");
  }
}

TEST(WindowsHttpClient, RefusalsBeforeAnythingIsSent) {
  HttpClient client(std::chrono::seconds(10));
  HttpRequest req;
  req.url = "http://127.0.0.1:1/";  // nothing listens there
  auto res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().message.starts_with("no answer")) << res.error().message;

  // The address is still the dead one; the different message shows that headers are checked before
  // any connection is tried.
  req.headers = {{"x-goog-api-key", "AIza\r\nX-Injected: 1"}};
  res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message, "invalid request header");

  // Without this the bad header would be refused first and the address never looked at.
  req.headers = {};
  req.url = "file:///C:/windows/win.ini";
  EXPECT_FALSE(client.send(req));
}

}  // namespace
}  // namespace platform

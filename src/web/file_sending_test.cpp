// Files sent as reply bodies: large ones to a client that reads slowly, a
// reply's head sent on its own when no body follows, and a file that is
// shorter than the length its reply announced.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "support/http_client.h"
#include "support/temp_home.h"
#include "web/file_serving.h"
#include "web/http.h"

namespace {

// Bytes no two offsets of which repeat in a short period, so that a piece
// sent from the wrong place or twice shows.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The real server on a free loopback port with one handler for every request.
class HandlerServer {
 public:
  explicit HandlerServer(web::Handler handler) {
    auto listener = web::Listener::open("127.0.0.1", 0);
    EXPECT_TRUE(listener);
    port_ = listener->port();
    server_ = std::make_unique<web::Server>(std::move(*listener), std::move(handler));
    thread_ = std::thread([this] { server_->serve(); });
  }
  ~HandlerServer() {
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// Serves `path` under the file-serving rules; `beforeServing` runs once the
// file is open.
web::Handler fileHandler(const std::string& path, std::function<void()> beforeServing = {}) {
  return [path, beforeServing](web::Request& req, web::Response& res) {
    auto file = platform::InFile::open(path);
    ASSERT_TRUE(file);
    if (beforeServing) beforeServing();
    web::serveFile(req, res, *file, "audio/wav");
  };
}

std::string get(int port, const std::string& extra = "") {
  return "GET /song HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra + "\r\n";
}

// The body of the one reply in `raw`.
std::string bodyOf(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? "" : raw.substr(end + 4);
}

}  // namespace

TEST(FileSending, LargeFilesReachASlowReaderWhole) {
  TempHome home;
  const std::string data = pattern(6 << 20);  // far more than a socket's buffers hold
  const std::string path = home.path() + "/song.wav";
  writeFile(path, data);
  HandlerServer s(fileHandler(path));
  // The client reads only after a pause, so that the server finds the
  // connection full and has to wait for it.
  auto slowly = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  struct Case {
    std::string range, body;
  } cases[] = {
      {"", data},
      {"Range: bytes=1000001-5000000\r\n", data.substr(1000001, 4000000)},
      {"Range: bytes=-3000000\r\n", data.substr(data.size() - 3000000)},
  };
  for (const auto& c : cases) {
    std::string raw =
        rawExchange(s.port(), get(s.port(), c.range + "Connection: close\r\n"), 10000, slowly);
    std::string body = bodyOf(raw);
    EXPECT_EQ(body.size(), c.body.size()) << c.range;
    EXPECT_TRUE(body == c.body) << c.range;
  }

  // Two large ranges in one multipart reply, each part in its place.
  std::string raw = rawExchange(
      s.port(), get(s.port(), "Range: bytes=0-2999999,4000000-\r\nConnection: close\r\n"), 10000,
      slowly);
  size_t first = raw.find(data.substr(0, 64)), second = raw.find(data.substr(4000000, 64));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(raw.compare(first, 3000000, data, 0, 3000000) == 0);
  EXPECT_TRUE(raw.compare(second, data.size() - 4000000, data, 4000000) == 0);
}

TEST(FileSending, RepliesWithoutABodyKeepTheConnectionInStep) {
  TempHome home;
  const std::string data = pattern(100000);
  const std::string path = home.path() + "/song.wav";
  writeFile(path, data);
  HandlerServer s(fileHandler(path));
  std::string modified = web::httpDate(platform::fileInfo(path)->modified);
  std::string head = "HEAD /song HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) +
                     "\r\n\r\n";
  // HEAD, a 304, a range and a whole file in a row on one connection: each
  // reply whole and in order, none waiting for a body that never comes.
  std::string raw = rawExchange(s.port(),
                                head + get(s.port(), "If-Modified-Since: " + modified + "\r\n") +
                                    get(s.port(), "Range: bytes=10-19\r\n") +
                                    get(s.port(), "Connection: close\r\n"),
                                5000);
  size_t a = raw.find("HTTP/1.1 200 OK\r\n"), b = raw.find("HTTP/1.1 304 ");
  size_t c = raw.find("HTTP/1.1 206 "), d = raw.find("HTTP/1.1 200 OK\r\n", a + 1);
  ASSERT_EQ(a, 0u) << raw.substr(0, 300);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  EXPECT_TRUE(a < b && b < c && c < d);
  EXPECT_EQ(raw.substr(b - 4, 4), "\r\n\r\n");  // the HEAD's reply has no body
  EXPECT_EQ(raw.substr(d - 10, 10), data.substr(10, 10));
  EXPECT_TRUE(raw.substr(d).ends_with("\r\n\r\n" + data));
}

TEST(FileSending, AFileCutShortWhileServedEndsTheConnection) {
  TempHome home;
  const std::string data = pattern(1 << 20);
  const std::string path = home.path() + "/song.wav";
  writeFile(path, data);
  // The song is replaced by a shorter file after its length was taken:
  // the client must not be left waiting for bytes that never come.
  HandlerServer s(fileHandler(path, [&] { std::filesystem::resize_file(path, 1000); }));
  struct Case {
    std::string range, body;
  } cases[] = {
      {"", data.substr(0, 1000)},
      {"Range: bytes=500-900000\r\n", data.substr(500, 500)},
  };
  for (const auto& c : cases) {
    writeFile(path, data);
    auto start = std::chrono::steady_clock::now();
    std::string raw = rawExchange(s.port(), get(s.port(), c.range), 8000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.range;
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 20")) << c.range;
    EXPECT_TRUE(bodyOf(raw) == c.body) << c.range << ": " << bodyOf(raw).size() << " bytes";
  }
}

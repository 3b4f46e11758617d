/*
 * Runs HttpClient::send against real servers on the loopback address and checks both what the
 * server received and what the caller got back. Every test starts its own Loopback, whose handler
 * runs off the test's thread, so what a handler records sits under a mutex or in an atomic. Those
 * variables are declared before the server and so outlive its destructor, which ends the serving
 * thread.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "web/http.h"

namespace {

// A loopback server whose handler the test writes.
class Loopback {
 public:
  explicit Loopback(web::Handler handler) {
    // Port 0 lets the system pick a free port. It is read into url_ before the listener is moved
    // into the server.
    auto listener = web::Listener::open("127.0.0.1", 0);
    EXPECT_TRUE(listener.has_value());
    url_ = "http://127.0.0.1:" + std::to_string(listener->port());
    server_ = std::make_unique<web::Server>(std::move(*listener), std::move(handler));
    // The thread uses server_ through `this`, so it starts last, once server_ is set.
    thread_ = std::thread([this] { server_->serve(); });
  }
  ~Loopback() {
    // serve() has to return before the join can, so stop comes first; destroying a thread that was
    // not joined would end the process.
    server_->stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return url_ + path; }

 private:
  std::string url_;
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
};

// Reads until a read gives 0 bytes or fails. A failure is not reported: the caller gets what had
// come, and the comparison with the sent body then shows the gap.
std::string readAll(web::Request& req) {
  std::string body;
  char buf[65536];
  while (auto n = req.read(buf, sizeof buf)) {
    if (*n == 0) break;
    body.append(buf, *n);
  }
  return body;
}

}  // namespace

TEST(HttpClient, SendsOnlyTheNamedHeadersAndReadsTheAnswer) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> seen;
  std::string seenBody, seenMethod;
  Loopback server([&](web::Request& req, web::Response& res) {
    std::string body = readAll(req);
    {
      std::lock_guard lock(mu);
      seen = req.headers();
      seenBody = body;
      seenMethod = req.method();
    }
    // A status outside 2xx is still an answer: send gives it back as a value, not as an error.
    res.setStatus(418);
    res.setHeader("X-Answer", "  spaced value ");
    res.send("teapot");
  });
  platform::HttpClient client(std::chrono::seconds(10));

  // The explicit length 3 keeps the NUL, so the body has 3 + 7 = 10 bytes; code that took it for a
  // C string would send just "a".
  std::string body = std::string("a\0b", 3) + "{\"x\":1}";
  platform::HttpRequest req;
  req.method = "POST";
  req.url = server.url("/path?q=1");
  req.headers = {{"X-One", "1"}, {"X-Empty", ""}};
  req.body = body;
  auto res = client.send(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  EXPECT_EQ(res->status, 418);
  EXPECT_EQ(res->body, "teapot");
  EXPECT_EQ(res->header("x-answer"), "spaced value");

  std::lock_guard lock(mu);
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenBody, body);
  std::vector<std::string> names;
  for (const auto& [n, v] : seen) names.push_back(n);
  // No Content-Type or Accept of libcurl's choosing; the empty header is sent.
  for (const auto& [n, v] : seen) {
    EXPECT_NE(n, "Content-Type");
    EXPECT_NE(n, "Accept");
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "X-Empty"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "X-One"), names.end());
}

TEST(HttpClient, StreamsABodyFromAFileWithItsLength) {
  TempHome home;
  std::string data;
  // The pattern repeats after 251 bytes, which does not divide a buffer size such as 65536, so a
  // lost or doubled block of that size shifts the pattern by 25 places and the comparison fails.
  for (int i = 0; i < 3'000'000; i++) data += static_cast<char>(i * 7 % 251);
  writeTestFile(home / "song.mp3", data);
  std::mutex mu;
  std::string got, length;
  Loopback server([&](web::Request& req, web::Response& res) {
    std::string body = readAll(req);
    std::lock_guard lock(mu);
    got = body;
    length = req.header("Content-Length");
    res.send("ok");
  });
  auto file = platform::InFile::open(home / "song.mp3");
  ASSERT_TRUE(file.has_value());
  platform::HttpRequest req;
  req.method = "POST";
  req.url = server.url("/up");
  req.bodyFile = &*file;
  req.bodyLength = data.size();
  auto res = platform::HttpClient(std::chrono::seconds(20)).send(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  std::lock_guard lock(mu);
  EXPECT_EQ(length, std::to_string(data.size()));
  EXPECT_TRUE(got == data) << "received " << got.size() << " bytes";
}

TEST(HttpClient, AnswerBodyStopsAtTheLimit) {
  Loopback server([](web::Request&, web::Response& res) { res.send(std::string(100000, 'z')); });
  platform::HttpRequest req;
  req.url = server.url("/big");
  // Of 100000 bytes the first 1000 are kept; the client then stops the transfer itself, which
  // still counts as success since the answer's head is in.
  req.bodyLimit = 1000;
  auto res = platform::HttpClient(std::chrono::seconds(10)).send(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, std::string(1000, 'z'));
}

TEST(HttpClient, TimeOutBeforeTheAnswerFailsAndAfterItsHeadEndsTheBody) {
  Loopback server([](web::Request& req, web::Response& res) {
    if (req.path() == "/slow-head") {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.send("late");
      return;
    }
    // Promises 10 bytes but sends 5 before the client's 400 ms run out. The head has arrived by
    // then, so send returns status 200 with "12345"; on /slow-head nothing had arrived, so it
    // fails.
    res.start(10);
    res.write("12345");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.write("67890");
  });
  platform::HttpClient client(std::chrono::milliseconds(400));
  platform::HttpRequest req;
  req.url = server.url("/slow-head");
  auto head = client.send(req);
  EXPECT_FALSE(head.has_value());

  req.url = server.url("/slow-body");
  auto body = client.send(req);
  ASSERT_TRUE(body.has_value()) << body.error().message;
  EXPECT_EQ(body->status, 200);
  EXPECT_EQ(body->body, "12345");
}

TEST(HttpClient, RefusesWhatCannotBeSentSafely) {
  std::atomic<int> calls = 0;
  Loopback server([&](web::Request&, web::Response& res) {
    calls++;
    res.send("ok");
  });
  platform::HttpClient client(std::chrono::seconds(5));
  const std::string secret = "AIzaSECRET";
  struct Case {
    const char* what;
    std::string url;
    platform::HttpHeaders headers;
  } cases[] = {
      {"line feed in a value", server.url("/"), {{"x-goog-api-key", secret + "\r\nX-Evil: 1"}}},
      {"NUL in a value", server.url("/"), {{"x-goog-api-key", secret + std::string(1, '\0')}}},
      {"colon in a name", server.url("/"), {{"X:Y", "1"}}},
      {"a file address", "file:///etc/hostname", {{"x-goog-api-key", secret}}},
      {"nobody listening", "http://127.0.0.1:1/", {{"x-goog-api-key", secret}}},
  };
  // The three bad headers are refused before libcurl sees them, the file address by the list of
  // allowed protocols, and the last case when the connection fails.
  for (const auto& c : cases) {
    platform::HttpRequest req;
    req.url = c.url;
    req.headers = c.headers;
    auto res = client.send(req);
    ASSERT_FALSE(res.has_value()) << c.what;
    EXPECT_EQ(res.error().message.find("SECRET"), std::string::npos) << c.what;
  }
  // The first three cases name the running server, so 0 calls shows that their requests were
  // dropped whole, not sent without the bad header.
  EXPECT_EQ(calls, 0);
}

TEST(HttpClient, ServesManyThreadsAtOnce) {
  Loopback server([](web::Request& req, web::Response& res) {
    std::string body = readAll(req);
    res.send(req.path() + "|" + body);
  });
  platform::HttpClient client(std::chrono::seconds(20));
  std::atomic<int> good = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; i++) {
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        platform::HttpRequest req;
        req.method = i % 2 ? "POST" : "GET";
        req.url = server.url("/" + id);
        // For t = 2 and i = 3 the answer must be "/2-3|body2-3"; an even i sends a GET without a
        // body, so i = 4 gives "/2-4|". An answer handed to the wrong thread would not match.
        std::string body = i % 2 ? "body" + id : "";
        req.body = body;
        auto res = client.send(req);
        if (res && res->body == "/" + id + "|" + body) good++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good, 150);
}

TEST(HttpClient, AProxysConnectAnswerIsNotTheAnswer) {
  // The proxy agrees to connect, then speaks no TLS: no answer came.
  Loopback proxy([](web::Request&, web::Response& res) { res.send(""); });
  // libcurl takes the proxy for https addresses from this variable, so it has to be set before
  // send.
  ScopedEnv viaProxy("https_proxy", proxy.url(""));
  platform::HttpRequest req;
  req.url = "https://gemini.invalid/v1beta/models";
  auto res = platform::HttpClient(std::chrono::seconds(10)).send(req);
  EXPECT_FALSE(res.has_value()) << "status " << res->status;
}

TEST(HttpClient, AFileBodyFromAnOffset) {
  TempHome home;
  std::string data;
  for (int i = 0; i < 500'000; i++) data += static_cast<char>(i * 13 % 251);
  writeTestFile(home / "song.wav", data);
  std::mutex mu;
  std::string got;
  Loopback server([&](web::Request& req, web::Response& res) {
    std::string body = readAll(req);
    std::lock_guard lock(mu);
    got = body;
    res.send("ok");
  });
  auto file = platform::InFile::open(home / "song.wav");
  ASSERT_TRUE(file.has_value());
  platform::HttpRequest req;
  req.method = "POST";
  req.url = server.url("/up");
  req.bodyFile = &*file;
  // The byte at 123457 is 47 and the first of the file is 0, so a body sent from the start would
  // differ at once; 500000 - 123457 = 376543 bytes are to arrive.
  req.bodyOffset = 123457;
  req.bodyLength = data.size() - 123457;
  auto res = platform::HttpClient(std::chrono::seconds(20)).send(req);
  ASSERT_TRUE(res.has_value()) << res.error().message;
  std::lock_guard lock(mu);
  EXPECT_TRUE(got == data.substr(123457)) << "received " << got.size() << " bytes";
}

// A cancel stops a call waiting for its answer (and one sending its body):
// the call fails without waiting for the server, which holds on until the
// test ends.
TEST(HttpClient, ACancelStopsTheCallUnderWay) {
  std::atomic<bool> done{false};
  std::atomic<int> arrived{0};
  Loopback server([&](web::Request& req, web::Response& res) {
    arrived++;
    if (req.path() == "/slow-body") {
      char buf[4096];
      (void)req.read(buf, sizeof buf);  // takes a little, then reads no more
    } else {
      readAll(req);
    }
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.send("late");
  });
  TempHome home;
  // 64 MiB is meant to be more than the socket buffers take, so that with the server no longer
  // reading, the client is stuck in the middle of sending when the cancel comes.
  writeTestFile(home / "big", std::string(64 << 20, 'b'));
  auto file = platform::InFile::open(home / "big");
  ASSERT_TRUE(file.has_value());
  for (const char* path : {"/slow-answer", "/slow-body"}) {
    platform::Cancel cancel;
    platform::HttpRequest req;
    req.method = "POST";
    req.url = server.url(path);
    req.cancel = &cancel;
    if (std::string(path) == "/slow-body") {
      req.bodyFile = &*file;
      req.bodyLength = file->info().size;
    }
    // Taken before the call starts; the loop below then waits until this request has reached the
    // handler, so the cancel hits a call under way.
    int before = arrived;
    std::expected<platform::HttpResponse, base::Error> res;
    // Five minutes, so that the time-out is not what ends the call. `res` is written by this
    // thread and read after the join.
    std::thread call([&] { res = platform::HttpClient(std::chrono::minutes(5)).send(req); });
    while (arrived == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.raise();
    call.join();  // would wait until `done` without the cancel
    EXPECT_FALSE(res.has_value()) << path;
    if (!res) {
      EXPECT_EQ(res.error().message, "no answer: cancelled") << path;
    }
  }
  // Lets the held handlers return; this has to come before the server's destructor, which joins
  // the serving thread.
  done = true;

  // Raised before the call: nothing goes out.
  platform::Cancel raised;
  raised.raise();
  platform::HttpRequest req;
  req.url = server.url("/never");
  req.cancel = &raised;
  int before = arrived;
  auto res = platform::HttpClient(std::chrono::seconds(5)).send(req);
  EXPECT_FALSE(res.has_value());
  EXPECT_EQ(arrived, before);
}

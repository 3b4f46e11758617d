// Clients built to knock the server over, against the real server on a
// loopback port: oversized and malformed requests, floods of connections,
// clients that never read, and clients of another user of the machine.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/raw_connection.h"
#include "support/test_server.h"
#include "settings/settings.h"

using namespace std::chrono_literals;

namespace {

int threadsNow() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

std::string host(const TestServer& s) {
  return "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
}

}  // namespace

// Every limit of the parser answers in the envelope's error form and ends
// the connection, and the server goes on serving.
TEST(HostileClients, OversizedAndMalformedRequestsGetAnErrorAndAClose) {
  TestServer s;
  const std::string h = host(s);
  const std::string token = "X-Token: " + s.app.token + "\r\n";
  std::string cookies;
  for (int i = 0; i < 20; i++)
    cookies += "Cookie: c" + std::to_string(i) + "=" + std::string(4000, 'v') + "\r\n";
  const std::string upload = "POST /api/upload HTTP/1.1\r\n" + h + token + "X-Name: a.mp3\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"one field of 70 KiB",
       "GET / HTTP/1.1\r\n" + h + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"twenty 4 KB cookies", "OPTIONS /api/ping HTTP/1.1\r\n" + h + cookies + "\r\n", 431},
      {"a Range of 64 KiB",
       "GET /media?k=" + s.app.token + "&id=0123456789abcdef HTTP/1.1\r\n" + h +
           "Range: bytes=" + std::string(65536, '1') + "\r\n\r\n",
       431},
      {"a chunk-size line that never ends",
       upload + "Transfer-Encoding: chunked\r\n\r\n" + std::string(200000, 'f'), 400},
      {"a long chunk extension",
       upload + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(2000, 'e') +
           "\r\nhello\r\n0\r\n\r\n",
       400},
      {"a framing that does not end in chunked",
       upload + "Transfer-Encoding: gzip\r\n\r\nGET /api/ping HTTP/1.1\r\n\r\n", 400},
      {"chunked, then another coding", upload + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400},
      {"two Host fields",
       "POST /api/ping HTTP/1.1\r\n" + h + h + token + "Content-Length: 2\r\n\r\n{}", 403},
      {"two X-Token fields",
       "POST /api/ping HTTP/1.1\r\n" + h + token + token + "Content-Length: 2\r\n\r\n{}", 403},
      {"a long trailer after a refusal",
       "POST /api/upload HTTP/1.1\r\n" + h +
           "X-Token: wrong\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: " +
           std::string(70000, 't') + "\r\n\r\n",
       403},
  };
  for (const Case& c : cases) {
    RawConnection conn(s.port());
    ASSERT_TRUE(conn.ok());
    conn.send(c.request);
    std::string got;
    EXPECT_TRUE(conn.readUntilClosed(5s, got)) << c.what << ": the connection stays open";
    std::string statusLine = "HTTP/1.1 " + std::to_string(c.status) + " ";
    EXPECT_TRUE(got.starts_with(statusLine)) << c.what << ": " << got.substr(0, 200);
    EXPECT_NE(got.find("text/plain; charset=utf-8"), std::string::npos) << c.what;
    EXPECT_EQ(got.find("HTTP/1.1 200"), std::string::npos) << c.what << ": a request was smuggled";
    EXPECT_EQ(s.api("/api/ping").status, 200) << "after " << c.what;
  }
}

// A refused upload is not read at the client's pace: the reply comes at once,
// with no invitation to send, and the connection ends soon after though the
// client goes on sending slowly.
TEST(HostileClients, ARefusedBodyIsNotWaitedFor) {
  TestServer s;
  for (const char* expect : {"", "Expect: 100-continue\r\n"}) {
    RawConnection conn(s.port());
    ASSERT_TRUE(conn.ok());
    conn.send("POST /api/upload HTTP/1.1\r\n" + host(s) + "X-Token: wrong\r\n" + expect +
              "Content-Length: 100000000\r\n\r\n" + std::string(1000, 'x'));
    std::atomic<bool> done = false;
    std::thread trickle([&] {
      while (!done && conn.send("x")) std::this_thread::sleep_for(100ms);
    });
    auto start = std::chrono::steady_clock::now();
    std::string got;
    bool closed = conn.readUntilClosed(10s, got);
    done = true;
    trickle.join();
    EXPECT_TRUE(closed) << expect;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << expect;
    EXPECT_TRUE(got.starts_with("HTTP/1.1 403 ")) << got;
    EXPECT_EQ(got.find("100 Continue"), std::string::npos) << got;
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kThreadsEnding = 32;
#else
constexpr int kThreadsEnding = 8;
#endif

// Hundreds of connections that send nothing, then hundreds that send half a
// head and stop: the server holds no more than its cap, and the page's own
// calls are answered all the while.
TEST(HostileClients, FloodsOfConnectionsLeaveThePageServed) {
  web::ServerOptions options;
  TestServer s(options);
  const int before = threadsNow();
  for (const std::string opening : {"", "GET / HTTP/1.1\r\nX-Slow: "}) {
    std::vector<std::unique_ptr<RawConnection>> flood;
    int highest = 0;
    for (int i = 0; i < 400; i++) {
      flood.push_back(std::make_unique<RawConnection>(s.port()));
      if (!opening.empty()) flood.back()->send(opening);
      if (i % 50 == 49) {
        EXPECT_EQ(s.api("/api/ping").status, 200) << "ping during the flood, at " << i;
        highest = std::max(highest, threadsNow());
      }
    }
    EXPECT_EQ(s.api("/api/ping").status, 200);
    highest = std::max(highest, threadsNow());
    // The served ones, up to four pushed out and still ending, and a few
    // more that have left the server's books but not yet returned from
    // their thread; the sanitizers' runtime makes that last step slow enough
    // for a dozen or more to be seen at once.
    EXPECT_LE(highest - before, static_cast<int>(options.maxConnections) + kThreadsEnding)
        << "threads beyond the cap with " << (opening.empty() ? "idle" : "slow") << " clients";
  }
}

// A client that asks for pages and never reads the replies holds its
// connection only until the write time-out.
TEST(HostileClients, AClientThatNeverReadsIsCutOff) {
  web::ServerOptions options;
  options.writeTimeout = 1s;
  TestServer s(options);
  RawConnection conn(s.port());
  ASSERT_TRUE(conn.ok());
  std::string ask = "GET / HTTP/1.1\r\n" + host(s) + "\r\n";
  std::string many;
  for (int i = 0; i < 200; i++) many += ask;
  conn.send(many);
  // The server's writes stall; when they time out the connection ends, short
  // of the replies asked for, which the client sees once it drains what had
  // been sent.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(s.api("/api/ping").status, 200);
  std::string got;
  EXPECT_TRUE(conn.readUntilClosed(10s, got)) << "the stalled connection is still open";
  size_t replies = 0;
  for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos;
       at = got.find("HTTP/1.1 200", at + 1)) {
    replies++;
  }
  EXPECT_GT(replies, 0u);
  EXPECT_LT(replies, 200u) << "every reply went out: the writes never timed out";
}

// A client of another user gets 403 on every route and changes nothing,
// though it sends the right token.
TEST(HostileClients, AnotherUsersClientIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user \"nobody\"";
  TestServer s;
  ASSERT_EQ(s.api("/api/settings", R"({"key":"AIza-test-key"})").status, 200);
  auto post = [&](const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\n" + host(s) + "X-Token: " + s.app.token +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  };
  const std::string requests[] = {
      "GET / HTTP/1.1\r\n" + host(s) + "Connection: close\r\n\r\n",
      post("/api/settings", R"({"clearKey":true})"),
      post("/api/projects", "{}"),
  };
  for (const std::string& request : requests) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
      RawConnection conn(s.port());
      std::string got;
      if (conn.ok() && conn.send(request)) conn.readUntilClosed(5s, got);
      (void)!write(out[1], got.data(), got.size());
      _exit(0);
    }
    close(out[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 403 ")) << got.substr(0, 200);
    EXPECT_TRUE(got.ends_with("\r\n\r\nforbidden\n")) << got.substr(0, 200);
    EXPECT_EQ(got.find(s.app.token), std::string::npos) << "the token went to another user";
  }
  EXPECT_FALSE(settings::appKey(s.app).empty()) << "another user cleared the key";
}

// A server with few descriptors left: connections past them make accepting
// fail, which the server survives, giving back the descriptors of clients
// that wait while the page's call goes on being answered.
TEST(HostileClients, RunningOutOfDescriptorsIsSurvived) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own runtime needs descriptors (a pipe to test whether
  // memory can be read, the memory map to report), so a process left without
  // any gets false reports from them and stops; the ordinary build runs it.
  GTEST_SKIP() << "the sanitizers' runtime needs the descriptors this test takes away";
#endif
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(toParent[0]);
    {
      TestServer s;
      size_t inUse = 0;
      for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) inUse++;
      rlimit few{inUse + 16, inUse + 16};  // room for about three connections
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
      std::string hello = s.app.token + " " + std::to_string(s.port());
      (void)!write(toParent[1], hello.data(), hello.size());
      close(toParent[1]);
      char done;
      (void)!read(toChild[0], &done, 1);
    }
    _exit(0);
  }
  close(toChild[0]);
  close(toParent[1]);
  std::string hello;
  char buf[256];
  for (ssize_t n; (n = read(toParent[0], buf, sizeof buf)) > 0;)
    hello.append(buf, static_cast<size_t>(n));
  close(toParent[0]);
  ASSERT_GT(hello.size(), 49u) << "the server did not start";
  std::string token = hello.substr(0, 48);
  int port = std::stoi(hello.substr(49));

  auto ping = [&] {
    HttpRequest req;
    req.target = "/api/ping";
    req.body = "{}";
    req.headers = {{"X-Token", token}};
    return httpSend(port, req).status;
  };
  {
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 40; i++) flood.push_back(std::make_unique<RawConnection>(port));
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(ping(), 200) << "ping " << i << " with the descriptors gone";
  }
  EXPECT_EQ(ping(), 200);
  close(toChild[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the server's process ended badly: " << status;
}

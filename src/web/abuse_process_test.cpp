// The real program against a body far over the upload limit: it stops
// reading at the limit, answers, leaves no folder, and its memory stays flat
// while it does.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 47826;
constexpr uint64_t kLimit = 629145600;

// The peak resident memory of a process so far, in bytes.
uint64_t peakMemory(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The kernel gives the figure in kB; stoull skips the blanks before it and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

TEST(AbuseProgram, TenGiBUploadIsCutAtTheLimitWithFlatMemory) {
  TempHome home;
  ASSERT_TRUE(claimPort(kPort));
  ChildProcess program(LYRAFON_BIN, {},
                       programEnv(home.path(), home / "bin", home / "window", home / "opened"));
  ASSERT_TRUE(waitForListener(program, kPort, 10s));
  std::string token = pageToken(kPort);
  ASSERT_EQ(token.size(), 48u);
  uint64_t before = peakMemory(program.pid());
  ASSERT_GT(before, 0u);

  auto conn = std::make_unique<RawConnection>(kPort);
  ASSERT_TRUE(conn->ok());
  int fd = conn->fd();
  timeval wait{2, 0};  // a send blocked this long means the server stopped reading
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  std::string head = "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:47826\r\nX-Token: " + token +
                     "\r\nX-Name: huge.mp4\r\nContent-Length: " + std::to_string(10ull << 30) +
                     "\r\n\r\n";
  ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));

  // Send until the server answers, closes, or stops taking bytes.
  std::atomic<bool> answered{false};
  std::string answer;
  std::thread reader([&] {
    char buf[4096];
    for (int i = 0; i < 1200; i++) {  // at most two minutes
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
    answered = true;
  });
  std::vector<char> chunk(1 << 20, 'v');
  uint64_t sent = 0;
  while (!answered && sent < (10ull << 30)) {
    ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<uint64_t>(n);
  }
  shutdown(fd, SHUT_WR);
  reader.join();
  conn.reset();
  uint64_t after = peakMemory(program.pid());

  std::cout << "sent " << sent << " bytes of a 10 GiB body; peak memory of the program "
            << before / 1024 << " KiB before, " << after / 1024 << " KiB after\n";
  EXPECT_GE(sent, kLimit);
  EXPECT_LT(sent, kLimit + (64u << 20)) << "the server read on past the limit";
  if (!answer.empty()) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("הקובץ גדול מדי או שההעלאה נקטעה (עד 600MB)"), std::string::npos);
  }
  EXPECT_LT(after - before, 64u << 20) << "memory grew with the body";
  EXPECT_TRUE(fs::is_empty(home / ".local/share/Lyrafon/projects")) << "a folder was left behind";
  HttpRequest ping;
  ping.target = "/api/ping";
  ping.body = "{}";
  ping.headers = {{"X-Token", token}};
  EXPECT_EQ(httpSend(kPort, ping).status, 200);
  EXPECT_TRUE(program.running());
}

// Clients that misbehave: an upload that stops in the middle, one that
// trickles, and bodies built to blow up what is stored.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "shell/folders.h"
#include "shell/settings_record.h"
#include "support/raw_connection.h"
#include "support/test_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

size_t entries(const std::string& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) n++;
  return n;
}

std::string uploadHead(const TestServer& s, uint64_t length) {
  return "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) +
         "\r\nX-Token: " + s.app.token + "\r\nX-Name: a.mp3\r\nConnection: close\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

}  // namespace

// A client that stops sending in the middle of an upload and keeps the
// connection open: the server gives up after its body time-out, removes the
// new folder and ends the connection, serving others meanwhile.
TEST(Abuse, StalledUploadIsDroppedAfterTheBodyTimeOut) {
  web::ServerOptions options;
  options.bodyIdleTimeout = 1s;
  TestServer s(options);
  RawConnection c(s.port());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.send(uploadHead(s, 1000000) + std::string(300000, 'x')));
  for (int i = 0; i < 500 && entries(shell::projectsDir()) != 1; i++) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(entries(shell::projectsDir()), 1u) << "the upload is under way";
  EXPECT_EQ(s.api("/api/ping").status, 200);
  auto start = std::chrono::steady_clock::now();
  std::string got;
  EXPECT_TRUE(c.readUntilClosed(10s, got)) << "the stalled connection is still open";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The connection ends as the read fails; the folder goes right after.
  for (int i = 0; i < 200 && entries(shell::projectsDir()) != 0; i++)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(entries(shell::projectsDir()), 0u) << "the stalled upload left its folder";
}

// The time-out measures silence, not the whole body: a client that sends a
// byte now and then, each gap shorter than the time-out, completes.
TEST(Abuse, SlowButSteadyUploadCompletes) {
  web::ServerOptions options;
  options.bodyIdleTimeout = 1s;
  TestServer s(options);
  RawConnection c(s.port());
  ASSERT_TRUE(c.ok());
  const int bytes = 12;
  ASSERT_TRUE(c.send(uploadHead(s, bytes)));
  for (int i = 0; i < bytes; i++) {
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(c.send("y"));
  }
  std::string got;
  c.readUntilClosed(5s, got);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
  EXPECT_NE(got.find("\"size\":12"), std::string::npos) << got;
}

// Options are stored indented, one level per nesting: a small body nested
// thousands deep would turn into a settings file of gigabytes. Such a body is
// refused by the JSON reader, and what was stored stays.
TEST(Abuse, DeeplyNestedOptionsAreRefused) {
  TestServer s;
  ASSERT_EQ(s.api("/api/options", R"({"lang":"he"})").status, 200);
  std::string deep = std::string(32768, '[') + std::string(32768, ']');
  HttpResult r = s.api("/api/options", deep);
  EXPECT_EQ(r.status, 400) << r.body.substr(0, 200);
  EXPECT_TRUE(r.body.starts_with("invalid JSON")) << r.body.substr(0, 200);
  EXPECT_EQ(shell::parseSettings(readTestFile(shell::settingsPath())).Options, R"({"lang":"he"})");
  EXPECT_LT(fs::file_size(shell::settingsPath()), 4096u);
  EXPECT_EQ(s.api("/api/state").status, 200);
}

// The real program: single instance hand-over and the idle exit.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

#include <csignal>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/temp_home.h"
#include "web/http.h"

using namespace std::chrono_literals;

namespace {

constexpr int kPort = 47826;

// A temporary home with a stand-in browser named "chromium" first on PATH.
struct Sandbox {
  TempHome home;
  std::map<std::string, std::string> env(const std::string& record) {
    return programEnv(home.path(), home / ("bin-" + record), home / record,
                      home / (record + "-opened"));
  }
  std::string waitForRecord(const std::string& record, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(home / record)) return readTestFile(home / record);
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }
};

std::string expectedArgs(const std::string& home) {
  std::string args =
      "--app=http://127.0.0.1:47826/\n--user-data-dir=" + home +
      "/.local/share/Lyrafon/window\n--no-first-run\n--no-default-browser-check\n"
      "--disable-features=Translate\n--window-size=1280,860\n";
  if (geteuid() == 0) args += "--no-sandbox\n";
  return args;
}

}  // namespace

TEST(Program, OpensTheAppWindowAndServesThePage) {
  Sandbox box;
  ASSERT_TRUE(claimPort(kPort));
  ChildProcess first(LYRAFON_BIN, {}, box.env("first"));
  ASSERT_TRUE(waitForListener(first, kPort, 5s));
  EXPECT_EQ(box.waitForRecord("first"), expectedArgs(box.home.path()));
  HttpRequest r;
  r.method = "GET";
  r.target = "/";
  HttpResult page = httpSend(kPort, r);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("__TOKEN__"), std::string::npos);
}

TEST(Program, SecondLaunchHandsOverAndExits) {
  Sandbox box;
  ASSERT_TRUE(claimPort(kPort));
  ChildProcess first(LYRAFON_BIN, {}, box.env("first"));
  ASSERT_TRUE(waitForListener(first, kPort, 5s));
  HttpRequest get;
  get.method = "GET";
  get.target = "/";
  std::string pageBefore = httpSend(kPort, get).body;

  ChildProcess second(LYRAFON_BIN, {}, box.env("second"));
  EXPECT_EQ(second.waitFor(5s), 0);
  EXPECT_EQ(box.waitForRecord("second"), expectedArgs(box.home.path()));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(httpSend(kPort, get).body, pageBefore);  // still the first instance, same token
}

TEST(Program, PortHeldByAnotherProgramHandsOverToo) {
  Sandbox box;
  ASSERT_TRUE(claimPort(kPort));
  auto holder = web::Listener::open("127.0.0.1", kPort);
  ASSERT_TRUE(holder.has_value());
  ChildProcess p(LYRAFON_BIN, {}, box.env("held"));
  // The port answers to the holder, not to the child: the tests' own check
  // must refuse to drive it.
  EXPECT_FALSE(waitForListener(p, kPort, 5s));
  EXPECT_EQ(p.waitFor(5s), 0);
  EXPECT_EQ(box.waitForRecord("held"), expectedArgs(box.home.path()));
  EXPECT_FALSE(std::filesystem::exists(box.home / ".config/Lyrafon"));
}

// Another account holding the port first gets no app window sent to it:
// the user is shown a local page saying that Lyrafon cannot start.
TEST(Program, PortHeldByAnotherUserShowsALocalPageInstead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold the port as another user";
  passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user \"nobody\"";
  Sandbox box;
  ASSERT_TRUE(claimPort(kPort));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t squatter = fork();
  if (squatter == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;  // as the program does: an earlier test's connection may linger
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
      _exit(3);
    }
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1) << "the squatter could not listen";
  close(ready[0]);

  ChildProcess p(LYRAFON_BIN, {}, box.env("squatted"));
  EXPECT_EQ(p.waitFor(10s), 0);
  std::string opened = box.waitForRecord("squatted-opened");
  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
  EXPECT_FALSE(std::filesystem::exists(box.home / "squatted")) << "the app window was opened";
  ASSERT_FALSE(opened.empty()) << "no page was shown";
  std::string page = opened.substr(0, opened.find('\n'));
  EXPECT_TRUE(page.ends_with(".html")) << page;
  std::string text = readTestFile(page);
  std::filesystem::remove(page);
  EXPECT_NE(text.find("dir=\"rtl\""), std::string::npos);
  EXPECT_NE(text.find("תוכנה אחרת במחשב תופסת את הפורט של ליראפון"), std::string::npos) << text;
}

TEST(Program, WithoutABrowserTheDefaultHandlerOpensTheAddress) {
  Sandbox box;
  auto env = box.env("nobrowser");
  std::filesystem::remove(box.home / "bin-nobrowser/chromium");
  env["PATH"] = box.home / "bin-nobrowser";  // no browser anywhere on PATH
  ASSERT_TRUE(claimPort(kPort));
  ChildProcess p(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(p, kPort, 5s));
  EXPECT_EQ(box.waitForRecord("nobrowser-opened"), "http://127.0.0.1:47826/\n");
}

// The real 45 seconds in the full run (scripts/test --all); a limit of 9
// seconds handed to the program in the quick one (LYRAFON_QUICK).
TEST(Program, ExitsAfterItsIdleLimitAndNotBefore) {
  const bool quick = !platform::envVar("LYRAFON_QUICK").empty();
  const std::chrono::milliseconds limit = quick ? 9s : 45s;
  const std::chrono::milliseconds period = limit / 9;
  Sandbox box;
  ASSERT_TRUE(claimPort(kPort));  // may wait for another suite: not part of the time
  auto env = box.env("idle");
  if (quick) env["LYRAFON_IDLE_LIMIT_MS"] = std::to_string(limit.count());
  auto start = std::chrono::steady_clock::now();
  ChildProcess p(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(p, kPort, 5s));
  // A refused call late in the quiet time is no sign of life: counted, it
  // would keep the program for another whole limit.
  std::this_thread::sleep_until(start + limit - period);
  HttpRequest refused;
  refused.target = "/api/ping";
  refused.headers = {{"X-Token", "wrong"}};
  EXPECT_EQ(httpSend(kPort, refused).status, 403);

  std::this_thread::sleep_until(start + limit - period / 5);
  EXPECT_TRUE(p.running());
  auto code = p.waitFor(period + 3s);
  auto ended = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, 0);
  EXPECT_GE(ended, limit);
  EXPECT_LE(ended, limit + period + 1s);
}

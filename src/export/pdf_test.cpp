#include "export/pdf.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell/folders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace {

// A stand-in browser: records its arguments, then writes `bytes` bytes to the
// path given by --print-to-pdf= (none when negative), after `sleep` seconds.
std::string fakeBrowser(const TempHome& home, int bytes, int sleep = 0) {
  std::string path = home / ("browser-" + std::to_string(bytes));
  std::ofstream(path) << "#!/bin/sh\n"
                      << "printf '%s\\n' \"$@\" > '" << home / "args" << "'\n"
                      << "sleep " << sleep << "\n"
                      << "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) "
                      << "out=\"${a#--print-to-pdf=}\";; esac; done\n"
                      << (bytes >= 0 ? "head -c " + std::to_string(bytes) +
                                           " /dev/zero > \"$out\"\n"
                                     : "")
                      << "exit 3\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

const auto kShort = std::chrono::milliseconds(20000);

// A process as /proc shows it: its parent, its start time (which tells a
// reused number from the same process) and its state letter.
struct ProcInfo {
  int parent = 0;
  std::string started;
  char state = 0;
};

std::optional<ProcInfo> procInfo(int pid) {
  std::string stat = readTestFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');  // the name in parentheses may hold anything
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.size() < 20) return std::nullopt;
  // After the name: state, ppid, ..., starttime is the 20th.
  return ProcInfo{std::stoi(fields[1]), fields[19], fields[0][0]};
}

// Every live process below this one, by number, with its start time.
std::map<int, std::string> descendants() {
  std::map<int, ProcInfo> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto info = procInfo(std::stoi(name))) all[std::stoi(name)] = *info;
  }
  std::map<int, std::string> below;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, info] : all) {
      if (info.state == 'Z' || below.contains(pid)) continue;
      if (info.parent == getpid() || below.contains(info.parent)) {
        below[pid] = info.started;
        grew = true;
      }
    }
  }
  return below;
}

// Whether the process that had this number and start time still runs (a
// zombie runs no more: it only waits for its parent to collect it).
bool stillRuns(int pid, const std::string& started) {
  auto info = procInfo(pid);
  return info && info->started == started && info->state != 'Z';
}

// A loopback port that takes connections and never answers: a page from it
// never finishes loading.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace

TEST(PrintToPDF, ArgumentsInTheirOrder) {
  TempHome home;
  std::string target = home / "out/Song.pdf";
  writeTestFile(target, "");
  ASSERT_TRUE(exports::printWith(fakeBrowser(home, 1000), "http://127.0.0.1:1/print?k=t&id=ab",
                                 target, kShort));
  std::ifstream in(home / "args");
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a);) args.push_back(a);
  ASSERT_GE(args.size(), 8u);
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + shell::dataDir() + "/pdf",
      "--virtual-time-budget=4000",
      "--print-to-pdf=" + target + ".part",
      "http://127.0.0.1:1/print?k=t&id=ab",
  };
  EXPECT_EQ(std::vector(args.begin(), args.begin() + 8), want);
  std::vector<std::string> extra(args.begin() + 8, args.end());
  if (geteuid() == 0) {
    EXPECT_EQ(extra, std::vector<std::string>{"--no-sandbox"});
  } else {
    EXPECT_TRUE(extra.empty());
  }
}

TEST(PrintToPDF, ThousandBytesAreAPdfAndReplaceTheTarget) {
  TempHome home;
  struct Case {
    int bytes;
    bool ok;
  } cases[] = {{999, false}, {1000, true}, {-1, false}, {0, false}};
  for (const auto& c : cases) {
    std::string target = home / ("t" + std::to_string(c.bytes) + ".pdf");
    writeTestFile(target, "reserved");
    auto s = exports::printWith(fakeBrowser(home, c.bytes), "http://x/", target, kShort);
    EXPECT_EQ(s.has_value(), c.ok) << c.bytes;
    EXPECT_FALSE(std::filesystem::exists(target + ".part")) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(std::filesystem::file_size(target), 1000u);
    } else {
      EXPECT_EQ(s.error().message, "no pdf") << c.bytes;
      EXPECT_EQ(readTestFile(target), "reserved") << "target untouched";
    }
  }
}

TEST(PrintToPDF, KillsABrowserThatHangs) {
  TempHome home;
  std::string target = home / "slow.pdf";
  auto start = std::chrono::steady_clock::now();
  auto s = exports::printWith(fakeBrowser(home, 2000, 30), "http://x/", target,
                              std::chrono::milliseconds(300));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

// A browser on a print page that never loads, against the program's own
// limit on a clock the test holds: the clock stands still until the browser
// has started its helper processes, then moves a second per read. The
// browser is killed at the read that reaches the limit, not before, and with
// it every process it started. The real browser's helpers might end by
// themselves once it is gone; the stand-in's helpers would not.
TEST(PrintToPDF, AtTheLimitTheBrowserAndEveryProcessItStartedAreKilled) {
  TempHome home;
  std::string standIn = home / "browser-with-helpers";
  std::ofstream(standIn) << "#!/bin/sh\nsleep 600 &\nsh -c 'sleep 600 & wait' &\nwait\n";
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
  SilentServer silent;
  std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/print";

  for (const std::string& browser : {std::string("/usr/bin/chromium"), standIn}) {
    if (!std::filesystem::exists(browser)) {
      ADD_FAILURE() << browser << " is missing";
      continue;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point held = Clock::now(), realStart = Clock::now();
    std::map<int, std::string> seen;  // every process of the browser's, once seen
    bool moving = false;
    int seconds = 0;  // how far the clock has moved
    auto clock = [&] {
      if (!moving) {
        for (const auto& [pid, started] : descendants()) seen[pid] = started;
        // The browser and at least two helpers, or give up waiting.
        moving = seen.size() >= 3 || Clock::now() - realStart > std::chrono::seconds(30);
        return held;
      }
      return held + std::chrono::seconds(++seconds);
    };
    std::string target = home / "song.pdf";
    auto s = exports::printWith(browser, url, target, exports::kPDFLimit, clock);
    ASSERT_FALSE(s) << browser;
    EXPECT_EQ(s.error().message, "timeout") << browser;
    EXPECT_EQ(seconds, 60) << browser << ": killed after this many seconds on the held clock";
    EXPECT_GE(seen.size(), 3u) << browser << " started too few processes to tell";

    // The kill is sent to all of them at once; it lands in a moment.
    auto running = [&] {
      std::string left;
      for (const auto& [pid, started] : seen) {
        if (stillRuns(pid, started)) left += std::to_string(pid) + " ";
      }
      return left;
    };
    for (int i = 0; i < 500 && !running().empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running(), "") << browser << ": processes outlived the limit";
    for (const auto& [pid, started] : seen) {
      if (stillRuns(pid, started)) kill(pid, SIGKILL);  // not to outlive a failed test
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << browser;
    EXPECT_FALSE(std::filesystem::exists(target + ".part")) << browser;
  }
}

TEST(MakePDF, NoBrowserFailsAtOnce) {
  TempHome home;
  std::filesystem::create_directories(home / "empty");
  ScopedEnv path("PATH", home / "empty");
  auto s = exports::makePDF("http://x/", home / "a.pdf");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "no edge");
}

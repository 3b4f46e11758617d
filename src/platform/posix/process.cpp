#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <thread>

#include "platform/folders.h"

namespace platform {

namespace {

// argv for execv, built before fork: the child may only call
// async-signal-safe functions.
struct Argv {
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
  Argv(const std::string& program, const std::vector<std::string>& args) {
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    for (auto& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
};

// In a freshly forked child: quiet standard streams, no inherited descriptors
// (the listening socket must not outlive this process in a browser), then exec.
[[noreturn]] void execChild(int devnull, const Argv& argv) {
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  syscall(SYS_close_range, 3U, ~0U, 0U);
  execv(argv.ptrs[0], argv.ptrs.data());
  _exit(127);
}

bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The full path of `name` on PATH, or empty.
std::string findOnPath(const std::string& name) {
  std::string path = envVar("PATH");
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (isExecutable(candidate)) return candidate;
    i = j + 1;
  }
  return "";
}

}  // namespace

std::string browserPath() {
  for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "google-chrome",
                           "google-chrome-stable", "chromium", "chromium-browser"}) {
    std::string found = findOnPath(name);
    if (!found.empty()) return found;
  }
  return "";
}

std::vector<std::string> browserExtraArgs() {
  if (geteuid() == 0) return {"--no-sandbox"};
  return {};
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string resolved = program.find('/') == std::string::npos ? findOnPath(program) : program;
  if (resolved.empty() || !isExecutable(resolved)) return false;
  Argv argv(resolved, args);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return false;
  // Fork twice: the middle child exits at once and is reaped here, so the
  // program runs on as an orphan that init reaps.
  pid_t child = fork();
  if (child < 0) {
    close(devnull);
    return false;
  }
  if (child == 0) {
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    execChild(devnull, argv);
  }
  close(devnull);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::expected<int, base::Error> runAndWait(const std::string& program,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds limit, const WaitClock& now) {
  std::string resolved = program.find('/') == std::string::npos ? findOnPath(program) : program;
  if (resolved.empty()) return base::fail("not found");
  Argv argv(resolved, args);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return base::fail("start");
  pid_t child = fork();
  if (child < 0) {
    close(devnull);
    return base::fail("start");
  }
  if (child == 0) {
    setpgid(0, 0);  // its own group, so a kill reaches what it started too
    execChild(devnull, argv);
  }
  close(devnull);
  setpgid(child, child);
  auto deadline = now() + limit;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (r < 0 && errno != EINTR) return base::fail("wait");
    if (now() >= deadline) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return base::fail("timeout");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

void openWithDefault(const std::string& target) { startDetached("xdg-open", {target}); }

}  // namespace platform

namespace platform {

void initProcess() {
  signal(SIGPIPE, SIG_IGN);
  // Each connection takes a few descriptors: the soft limit of a desktop
  // session (often 1,024) is raised to what the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // The API key is in memory: a crash must not write it to disk.
  rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void exitNow(int code) { _exit(code); }

}  // namespace platform

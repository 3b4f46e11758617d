/*
 * Runs the real program as a child of a test and decides when it is ready to be driven. A test
 * claims the port first, so that suites sharing a machine take turns, then spawns the program and
 * waits until the listening socket turns up among that child's own descriptors. One polling
 * routine collects the exit status and caches it; the liveness check, the signal sender and the
 * destructor all depend on that cached value. Further helpers write shell scripts that record
 * their arguments, and read back such logs or the token in the served page.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/http_client.h"
#include "support/temp_home.h"
#include "web/http.h"

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  // Merging into a map first makes an override replace the inherited variable instead of standing
  // beside it in the block. An entry without '=' is dropped.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      vars.erase(k);
    } else {
      vars[k] = v;
    }
  }
  std::vector<std::string> envStore, argStore = {program};
  for (const auto& [k, v] : vars) envStore.push_back(k + "=" + v);
  argStore.insert(argStore.end(), args.begin(), args.end());
  // These pointers lead into the strings of envStore and argStore, so both must be complete before
  // the first is taken: a later push_back could move the strings.
  std::vector<char*> envp, argv;
  for (auto& s : envStore) envp.push_back(s.data());
  for (auto& s : argStore) argv.push_back(s.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);
  pid_t pid;
  // The path is used as given, with no search of PATH. When the start fails pid_ stays -1, which
  // the other methods take as "no process".
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    // The wait after the signal reaps the child, so that no zombie is left, and is bounded so that
    // a stuck one cannot hang the test.
    kill(SIGKILL);
    waitFor(std::chrono::seconds(5));
  }
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
  // Once reaped, the process must not be waited for again, so the stored code answers later calls.
  // A failed start gives nothing at once.
  if (code_ || pid_ < 0) return code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // An end by signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return code_;
    }
    // Checked after the poll, so a limit of zero still polls once; running() depends on that.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ChildProcess::running() { return pid_ >= 0 && !waitFor(std::chrono::milliseconds(0)); }

void ChildProcess::kill(int signal) {
  // After reaping, the system may give the same number to another process, so nothing is sent once
  // code_ is set.
  if (pid_ >= 0 && !code_) ::kill(pid_, signal);
}

bool waitForPort(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    HttpRequest r;
    r.method = "GET";
    r.target = "/nothing";
    // An answer with an error status counts too, since the target need not exist; only a status of
    // 0, left by a failed exchange, means trying again.
    if (httpSend(port, r).status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {

// Whether the port is this test's alone: run by scripts/own-network (in a
// network namespace of its own, or holding the lock already), or in a network
// other than the machine's.
bool portIsOurs() {
  if (const char* owned = std::getenv("LYRAFON_PORT_OWNED"); owned && *owned) return true;
  std::error_code a, b;
  auto self = std::filesystem::read_symlink("/proc/self/ns/net", a);
  auto init = std::filesystem::read_symlink("/proc/1/ns/net", b);
  // When either link cannot be read the answer is no, and claimPort then takes the lock.
  return !a && !b && self != init;
}

}  // namespace

bool claimPort(int port, std::chrono::milliseconds limit) {
  // Otherwise one lock per port for every suite on this machine; tests/e2e,
  // scripts/own-network and scripts/test-windows take the same file.
  static int lockFd = [port] {
    // Runs once per process, on the first call. The descriptor is kept open on purpose, because
    // closing it would give up the lock.
    if (portIsOurs()) return -1;
    // A fixed folder, not TMPDIR: a test's temporary home moves TMPDIR.
    std::string path = "/tmp/lyrafon-port-" + std::to_string(port) + ".lock";
    // O_CLOEXEC keeps the spawned program from inheriting the descriptor; a flock belongs to the
    // open file, so a surviving child would go on holding it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);
    return fd;
  }();
  (void)lockFd;
  // The clock starts only now, so time spent waiting for another suite's lock does not count
  // against the limit.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (web::Listener::open("127.0.0.1", port)) return true;  // closed again at once
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {

// The inode of the socket listening on 127.0.0.1:`port`, from the kernel's
// table, or 0 when none listens.
unsigned long listeningInode(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  char local[32];
  // The table prints the address as a little-endian hex word and the port in four hex digits: port
  // 8080 gives "0100007F:1F90".
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // 0A is the LISTEN state. Established connections accepted on this port show the same local
    // address and must be passed over.
    if (address == local && state == "0A") return inode;
  }
  return 0;
}

bool holdsSocket(int pid, unsigned long inode) {
  std::string want = "socket:[" + std::to_string(inode) + "]";
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    // A descriptor closed in the meantime yields an empty link, which matches nothing. An
    // unreadable folder makes the loop end at once, giving false.
    if (std::filesystem::read_symlink(fd.path(), linkError).string() == want) return true;
  }
  return false;
}

}  // namespace

bool waitForListener(ChildProcess& child, int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!child.running()) return false;
    if (unsigned long inode = listeningInode(port)) {
      if (!holdsSocket(child.pid(), inode)) return false;  // someone else's program
      // Only the rest of the limit is left for answering: with 5000 ms and the socket found after
      // 1200, at most 3800.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      return waitForPort(port, std::max(left, std::chrono::milliseconds(0))) && child.running();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void writeRecorderScript(const std::string& path, const std::string& record) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The record appears by a rename when it is complete, so a test polling for it never reads half
  // of it. The paths stand in single quotes and must contain none.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".tmp'\n/bin/mv '"
                      << record << ".tmp' '" << record << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void writeLoggingScript(const std::string& path, const std::string& log) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string awaitLog(const std::string& log, const std::string& want) {
  std::string text = readTestFile(log);
  // Only lengths are compared, so a wrong text that is long enough ends the wait too, and the
  // caller's own comparison has to tell them apart.
  for (int i = 0; i < 1000 && text.size() < want.size(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = readTestFile(log);
  }
  return text;
}

std::map<std::string, std::string> programEnv(const std::string& home, const std::string& bin,
                                              const std::string& browserRecord,
                                              const std::string& openerRecord) {
  writeRecorderScript(bin + "/chromium", browserRecord);
  writeRecorderScript(bin + "/xdg-open", openerRecord);
  // The empty values are requests to ChildProcess to remove these variables, not to set them
  // empty.
  return {{"HOME", home},
          {"PATH", bin + ":/usr/bin:/bin"},
          {"XDG_DATA_HOME", ""},
          {"XDG_CONFIG_HOME", ""},
          {"TRANSCRIBE_MOCK", ""}};
}

std::string pageToken(int port) {
  HttpRequest get;
  get.method = "GET";
  get.target = "/";
  std::string page = httpSend(port, get).body;
  // Exactly 48 lowercase hex digits in either kind of quote match. A failed fetch leaves an empty
  // page, which falls through to "".
  static const std::regex re("const TOKEN = ['\"]([0-9a-f]{48})['\"]");
  std::smatch m;
  return std::regex_search(page, m, re) ? m[1].str() : "";
}

#include "support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/http_client.h"

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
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
  std::vector<char*> envp, argv;
  for (auto& s : envStore) envp.push_back(s.data());
  for (auto& s : argStore) argv.push_back(s.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill(SIGKILL);
    waitFor(std::chrono::seconds(5));
  }
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
  if (code_ || pid_ < 0) return code_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ChildProcess::running() { return pid_ >= 0 && !waitFor(std::chrono::milliseconds(0)); }

void ChildProcess::kill(int signal) {
  if (pid_ >= 0 && !code_) ::kill(pid_, signal);
}

bool waitForPort(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    HttpRequest r;
    r.method = "GET";
    r.target = "/nothing";
    if (httpSend(port, r).status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void writeRecorderScript(const std::string& path, const std::string& record) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".tmp'\n/bin/mv '"
                      << record << ".tmp' '" << record << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::map<std::string, std::string> programEnv(const std::string& home, const std::string& bin,
                                              const std::string& browserRecord,
                                              const std::string& openerRecord) {
  writeRecorderScript(bin + "/chromium", browserRecord);
  writeRecorderScript(bin + "/xdg-open", openerRecord);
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
  static const std::regex re("const TOKEN = ['\"]([0-9a-f]{48})['\"]");
  std::smatch m;
  return std::regex_search(page, m, re) ? m[1].str() : "";
}

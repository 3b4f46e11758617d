// The one HTTP client of the whole-process benchmarks, so that our server and
// the reference server are measured through the same code: libcurl on one
// easy handle, which keeps its connection alive between requests.
//
//   bench_fetch whole URL SIZE RUNS
//       fetches URL whole RUNS times; prints the seconds of each run.
//   bench_fetch ranges URL SIZE COUNT RUNS
//       RUNS times, fetches COUNT random 64 KiB ranges of a file of SIZE bytes
//       (the same ranges in every run and for every server); prints the
//       seconds of each run.
//   bench_fetch startup URL RUNS -- PROGRAM ARGS...
//       RUNS times, starts PROGRAM and polls URL every millisecond until it
//       answers 200; prints the seconds from just before the start to that
//       answer, then ends the program (SIGTERM, then SIGKILL) and waits.
//
// Every answer is checked (status and length): a wrong one ends the run with
// exit code 1, so a broken server never passes for a fast one.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_fetch: %s\n", what.c_str());
  std::exit(1);
}

size_t countBytes(char*, size_t size, size_t n, void* counter) {
  *static_cast<uint64_t*>(counter) += size * n;
  return size * n;
}

class Client {
 public:
  Client() : curl_(curl_easy_init()) {
    if (!curl_) die("curl_easy_init failed");
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
    curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }

  // One GET; gives the status (0 when no answer came) and counts the body.
  long get(const std::string& url, const char* range, long connectTimeoutMs = 0) {
    received_ = 0;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_RANGE, range);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  uint64_t received() const { return received_; }

 private:
  CURL* curl_;
  uint64_t received_ = 0;
};

int whole(const std::string& url, uint64_t size, int runs) {
  Client c;
  for (int i = 0; i < runs; i++) {
    auto t0 = Clock::now();
    long status = c.get(url, nullptr);
    double s = seconds(t0);
    if (status != 200 || c.received() != size) {
      die("whole file: status " + std::to_string(status) + ", " + std::to_string(c.received()) +
          " bytes");
    }
    std::printf("%.6f\n", s);
  }
  return 0;
}

int ranges(const std::string& url, uint64_t size, int count, int runs) {
  constexpr uint64_t kRange = 64 * 1024;
  if (size < kRange) die("the file is smaller than one range");
  std::mt19937_64 rng(20240901);
  std::uniform_int_distribution<uint64_t> pick(0, size - kRange);
  std::vector<std::string> specs;
  for (int i = 0; i < count; i++) {
    uint64_t from = pick(rng);
    specs.push_back(std::to_string(from) + "-" + std::to_string(from + kRange - 1));
  }
  Client c;
  for (int i = 0; i < runs; i++) {
    auto t0 = Clock::now();
    for (const std::string& r : specs) {
      long status = c.get(url, r.c_str());
      if (status != 206 || c.received() != kRange) {
        die("range " + r + ": status " + std::to_string(status) + ", " +
            std::to_string(c.received()) + " bytes");
      }
    }
    std::printf("%.6f\n", seconds(t0));
  }
  return 0;
}

void endChild(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int startup(const std::string& url, int runs, char** argv) {
  for (int i = 0; i < runs; i++) {
    Client c;
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid < 0) die("fork failed");
    if (pid == 0) {
      execvp(argv[0], argv);
      _exit(127);
    }
    long status = 0;
    while ((status = c.get(url, nullptr, 1000)) != 200) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) die("the program ended before it answered");
      if (seconds(t0) > 20) {
        endChild(pid);
        die("no 200 answer within 20 seconds");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double s = seconds(t0);
    std::printf("%.6f\n", s);
    std::fflush(stdout);
    endChild(pid);
    // Let the port and the process table settle between runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "whole" && argc == 5) {
    return whole(argv[2], std::stoull(argv[3]), std::stoi(argv[4]));
  }
  if (mode == "ranges" && argc == 6) {
    return ranges(argv[2], std::stoull(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]));
  }
  if (mode == "startup" && argc >= 6 && std::string(argv[4]) == "--") {
    return startup(argv[2], std::stoi(argv[3]), argv + 5);
  }
  std::fprintf(stderr,
               "usage: bench_fetch whole URL SIZE RUNS\n"
               "       bench_fetch ranges URL SIZE COUNT RUNS\n"
               "       bench_fetch startup URL RUNS -- PROGRAM ARGS...\n");
  return 2;
}

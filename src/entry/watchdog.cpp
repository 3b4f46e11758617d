#include "entry/watchdog.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

namespace entry {

WatchdogTimes watchdogTimes(const char* idleLimitMs) {
  WatchdogTimes times;
  if (idleLimitMs == nullptr) return times;
  const char* end = idleLimitMs + std::strlen(idleLimitMs);
  long ms = 0;
  auto [at, err] = std::from_chars(idleLimitMs, end, ms);
  if (err != std::errc() || at != end || at == idleLimitMs) return times;
  if (ms < 1000 || ms > times.idleLimit.count()) return times;
  // The same share of the limit between checks as by default.
  auto ratio = times.idleLimit.count() / times.period.count();
  times.idleLimit = std::chrono::milliseconds(ms);
  times.period = std::chrono::milliseconds(std::max<long>(100, ms / ratio));
  return times;
}

bool idleTooLong(shell::App::Clock::duration idle, std::chrono::milliseconds limit) {
  return idle > limit;
}

void watchdog(shell::App& app, WatchdogTimes times, const std::function<void()>& end) {
  auto next = shell::App::Clock::now();
  for (;;) {
    next += times.period;
    std::this_thread::sleep_until(next);
    shell::App::Clock::duration idle;
    {
      std::lock_guard lock(app.mu);
      shell::App::Clock::time_point now = app.now();
      // A running job holds the program; once it ends, the idle time counts
      // from its end when that came after the last call.
      if (app.job && app.job->running()) continue;
      shell::App::Clock::time_point last = app.ping;
      if (app.job && app.job->Ended > last) last = app.job->Ended;
      idle = now - last;
    }
    if (idleTooLong(idle, times.idleLimit)) {
      end();
      return;
    }
  }
}

}  // namespace entry

#include "shell/watchdog.h"

#include <thread>

namespace shell {

bool idleTooLong(App::Clock::duration idle, std::chrono::milliseconds limit) {
  return idle > limit;
}

void watchdog(App& app, WatchdogTimes times, const std::function<void()>& end) {
  auto next = App::Clock::now();
  for (;;) {
    next += times.period;
    std::this_thread::sleep_until(next);
    App::Clock::duration idle;
    {
      std::lock_guard lock(app.mu);
      App::Clock::time_point now = app.now();
      // A running job holds the program; once it ends, the idle time counts
      // from its end when that came after the last call.
      if (app.job && app.job->running()) continue;
      App::Clock::time_point last = app.ping;
      if (app.job && app.job->Ended > last) last = app.job->Ended;
      idle = now - last;
    }
    if (idleTooLong(idle, times.idleLimit)) {
      end();
      return;
    }
  }
}

}  // namespace shell

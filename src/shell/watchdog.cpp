/*
 * Polls the time since the last accepted call and ends the run once.
 */
#include "shell/watchdog.h"

#include <thread>

namespace shell {

bool idleTooLong(App::Clock::duration idle, std::chrono::milliseconds limit) {
  return idle > limit;
}

void watchdog(App& app, WatchdogTimes times, const std::function<void()>& end) {
  auto next = App::Clock::now();
  for (;;) {
    // Counted from the previous target, not from waking, so delays do not add up.
    next += times.period;
    std::this_thread::sleep_until(next);
    App::Clock::duration idle;
    {
      std::lock_guard lock(app.mu);
      idle = app.now() - app.ping;
    }
    if (idleTooLong(idle, times.idleLimit)) {
      end();
      return;
    }
  }
}

}  // namespace shell

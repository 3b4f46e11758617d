// Ends the process when the page has stopped calling the API.
#pragma once

#include <chrono>
#include <functional>

#include "shell/app.h"

namespace entry {

struct WatchdogTimes {
  std::chrono::milliseconds period{5000};
  std::chrono::milliseconds idleLimit{45000};  // only a longer idle time ends it
};

// Runs on the calling thread until it calls `end`: every `period` of real time
// it reads `ping` under `mu` and calls `end` once more than `idleLimit` has
// passed since then by the app's clock (`App::now`). While the job runs it
// never ends; after the job, the idle time counts from the later of `ping`
// and the job's end.
void watchdog(shell::App& app, WatchdogTimes times, const std::function<void()>& end);

// The times the program runs with: the defaults, or a shorter idle limit in
// milliseconds from `idleLimitMs` (LYRAFON_IDLE_LIMIT_MS, which lets a test
// see the exit without waiting the full time), the period scaled with it.
// Text that is not a whole number from 1000 to the default is ignored.
WatchdogTimes watchdogTimes(const char* idleLimitMs);

// Whether an idle time of `idle` ends the process.
bool idleTooLong(shell::App::Clock::duration idle, std::chrono::milliseconds limit);

}  // namespace entry

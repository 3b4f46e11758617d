// Ends the process when the page has stopped calling the API.
#pragma once

#include <chrono>
#include <functional>

#include "shell/app.h"

namespace shell {

struct WatchdogTimes {
  std::chrono::milliseconds period{5000};
  std::chrono::milliseconds idleLimit{45000};  // only a longer idle time ends it
};

// Runs on the calling thread until it calls `end`: every `period` of real time
// it reads `ping` under `mu` and calls `end` once more than `idleLimit` has
// passed since then by the app's clock (`App::now`). While the job runs it
// never ends; after the job, the idle time counts from the later of `ping`
// and the job's end.
void watchdog(App& app, WatchdogTimes times, const std::function<void()>& end);

// Whether an idle time of `idle` ends the process.
bool idleTooLong(App::Clock::duration idle, std::chrono::milliseconds limit);

}  // namespace shell

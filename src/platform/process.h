// Starting programs outside the system.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

// Full path of the browser used for the app window and for printing PDF, or
// empty when none is installed.
std::string browserPath();

// Arguments the browser needs on this system beyond the ones the caller gives
// (a Chromium run by root refuses to start without --no-sandbox).
std::vector<std::string> browserExtraArgs();

// Starts `program` with `args`, its window hidden where windows exist, and does
// not wait for it. The child is reaped without the caller's help. False when it
// could not be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

// The clock a wait for a program reads: the steady clock, unless a test
// holds one of its own to pass a long limit at once.
using WaitClock = std::function<std::chrono::steady_clock::time_point()>;

// Starts `program` with `args` and waits for it to end, at most `limit` by
// `now`. On time-out the program (and what it started) is killed and the
// error is "timeout". Gives the exit code.
std::expected<int, base::Error> runAndWait(const std::string& program,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds limit,
                                           const WaitClock& now = &std::chrono::steady_clock::now);

// Hands a file, folder or web address to the desktop's default handler. Does
// not wait; failures are silent.
void openWithDefault(const std::string& target);

}  // namespace platform

namespace platform {

// Process-wide set-up before any thread starts (on POSIX: a write to a closed
// connection must give an error, not end the process).
void initProcess();

// Ends the process at once with `code`: no destructors, nothing flushed.
[[noreturn]] void exitNow(int code);

}  // namespace platform

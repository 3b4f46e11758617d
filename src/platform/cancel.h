// A request to stop, handed from the thread that asks for it to the thread
// doing the work: transfers of the HTTP client check it while they run, and
// waits end early once it is raised. Raised once, never lowered. Any thread
// may use it at any time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class Cancel {
 public:
  // Raises the flag: waits end at once, and the hook of a transfer under way
  // (see `watch`) runs on the calling thread. The hook must not call back.
  void raise() {
    std::lock_guard lock(mu_);
    if (raised_) return;
    raised_ = true;
    cv_.notify_all();
    // Run under the lock, so that a transfer clearing its hook waits until
    // the hook is done with what it refers to.
    if (hook_) hook_();
    hook_ = nullptr;
  }

  bool raised() const {
    std::lock_guard lock(mu_);
    return raised_;
  }

  // Waits for `d` or until the flag is raised; true when it was raised.
  bool waitFor(std::chrono::milliseconds d) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, d, [&] { return raised_; });
  }

  // Sets the hook that a raise runs (one at a time; null clears it). Gives
  // false, setting nothing, when the flag is already raised. After clearing,
  // no raise runs the old hook any more, so what it refers to may go.
  bool watch(std::function<void()> hook) {
    std::lock_guard lock(mu_);
    if (raised_ && hook) return false;
    hook_ = std::move(hook);
    return true;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool raised_ = false;
  std::function<void()> hook_;
};

}  // namespace platform

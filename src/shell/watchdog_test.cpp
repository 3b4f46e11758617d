/*
 * Checks the idle limit exactly, then runs the watchdog on a real thread with shortened times.
 */
#include "shell/watchdog.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Watchdog, OnlyMoreThanTheLimitEnds) {
  EXPECT_FALSE(shell::idleTooLong(45s, 45000ms));
  EXPECT_TRUE(shell::idleTooLong(45s + 1ns, 45000ms));
  EXPECT_FALSE(shell::idleTooLong(10s, 45000ms));
}

TEST(Watchdog, EndsAfterIdleAndNotWhilePinged) {
  shell::App app;
  // Without this, idle time would count from the clock's epoch.
  app.ping = shell::App::Clock::now();
  std::atomic<bool> ended{false};
  auto start = shell::App::Clock::now();
  std::thread dog([&] { shell::watchdog(app, {20ms, 200ms}, [&] { ended = true; }); });

  // Pinging keeps it alive well past the limit.
  while (shell::App::Clock::now() - start < 500ms) {
    {
      std::lock_guard lock(app.mu);
      app.ping = shell::App::Clock::now();
    }
    std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(ended);
  }
  auto lastPing = shell::App::Clock::now();
  // Returns once the watchdog has ended by itself, as pinging has stopped.
  dog.join();
  EXPECT_TRUE(ended);
  // About 180 ms is the least expected (200 - 20); 150 leaves a margin.
  EXPECT_GT(shell::App::Clock::now() - lastPing, 150ms);  // the last ping came up to 20 ms earlier
}

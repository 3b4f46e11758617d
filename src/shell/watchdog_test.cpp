#include "shell/watchdog.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Watchdog, OnlyMoreThanTheLimitEnds) {
  EXPECT_FALSE(idleTooLong(45s, 45000ms));
  EXPECT_TRUE(idleTooLong(45s + 1ns, 45000ms));
  EXPECT_FALSE(idleTooLong(10s, 45000ms));
}

TEST(Watchdog, EndsAfterIdleAndNotWhilePinged) {
  App app;
  app.ping = App::Clock::now();
  std::atomic<bool> ended{false};
  auto start = App::Clock::now();
  std::thread dog([&] { watchdog(app, {20ms, 200ms}, [&] { ended = true; }); });

  // Pinging keeps it alive well past the limit.
  while (App::Clock::now() - start < 500ms) {
    {
      std::lock_guard lock(app.mu);
      app.ping = App::Clock::now();
    }
    std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(ended);
  }
  auto lastPing = App::Clock::now();
  dog.join();
  EXPECT_TRUE(ended);
  EXPECT_GT(App::Clock::now() - lastPing, 150ms);  // the last ping came up to 20 ms earlier
}

#include "entry/watchdog.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "shell/ids.h"
#include "store/project.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

using namespace std::chrono_literals;

namespace {

using Clock = shell::App::Clock;

// A clock that stands still until the test moves it, and counts its reads.
class HeldClock {
 public:
  Clock::time_point now() {
    Clock::time_point t = at_.load();
    reads_++;
    return t;
  }
  Clock::time_point at() const { return at_.load(); }
  void advance(Clock::duration d) { at_.store(at_.load() + d); }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<Clock::time_point> at_{Clock::time_point(1h)};
  std::atomic<int> reads_{0};
};

// The real watchdog on a thread of its own, checking every millisecond of
// real time against the held clock. Ends with the scope whatever happened:
// the clock is moved far enough for the watchdog to end, then joined.
class Dog {
 public:
  Dog(shell::App& app, HeldClock& clock) : clock_(clock) {
    thread_ = std::thread([&] { entry::watchdog(app, {1ms, 45000ms}, [&] { ended_ = true; }); });
  }
  ~Dog() {
    clock_.advance(24h);
    thread_.join();
  }

  // Whether the watchdog had ended by a check that began after this call.
  // Nothing else reads the clock meanwhile (no request is under way): the
  // third read from now comes after a check that read the clock as it is
  // now has decided.
  bool endedAfterACheck() {
    int from = clock_.reads();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended_ && clock_.reads() < from + 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    return ended_;
  }

 private:
  HeldClock& clock_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

Clock::time_point pingOf(shell::App& app) {
  std::lock_guard lock(app.mu);
  return app.ping;
}

HttpRequest request(const std::string& method, const std::string& target, const std::string& token,
                    const std::string& body = "{}") {
  HttpRequest r;
  r.method = method;
  r.target = target;
  r.body = body;
  if (!token.empty()) r.headers = {{"X-Token", token}};
  return r;
}

}  // namespace

TEST(Watchdog, OnlyMoreThanTheLimitEnds) {
  EXPECT_FALSE(entry::idleTooLong(45s, 45000ms));
  EXPECT_TRUE(entry::idleTooLong(45s + 1ns, 45000ms));
  EXPECT_FALSE(entry::idleTooLong(10s, 45000ms));
}

TEST(Watchdog, AShorterIdleLimitIsTakenFromItsTextAndAnythingElseLeavesTheDefault) {
  struct Case {
    const char* text;
    long limit, period;  // ms
  } cases[] = {
      {"9000", 9000, 1000}, {"1000", 1000, 111}, {"45000", 45000, 5000},
      {nullptr, 45000, 5000}, {"", 45000, 5000}, {"999", 45000, 5000}, {"45001", 45000, 5000},
      {"-9000", 45000, 5000}, {"9000ms", 45000, 5000}, {" 9000", 45000, 5000},
      {"99999999999999999999", 45000, 5000},
  };
  for (const Case& c : cases) {
    auto times = entry::watchdogTimes(c.text);
    EXPECT_EQ(times.idleLimit.count(), c.limit) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(times.period.count(), c.period) << (c.text ? c.text : "(unset)");
  }
}

// The heartbeat is the last API call that passed the token and method
// checks, whatever the endpoint then answered. Requests refused before that,
// and the pages, are no sign of life: the watchdog ends the run 45 seconds
// after the last accepted call, on the app's clock, which the test holds.
TEST(Watchdog, RefusedCallsAreNoSignOfLifeFailedCallsAre) {
  HeldClock clock;
  TestServer s({}, [&] { return clock.now(); });
  const std::string& t = s.app.token;
  const Clock::time_point start = clock.at();
  EXPECT_EQ(pingOf(s.app), start);

  HttpRequest foreign = request("POST", "/api/ping", t);
  foreign.host = "evil.example:" + std::to_string(s.port());
  struct Refused {
    const char* what;
    HttpRequest req;
    int status;
  } refused[] = {
      {"no token", request("POST", "/api/ping", ""), 403},
      {"wrong token", request("POST", "/api/ping", std::string(48, 'a')), 403},
      {"GET with the token", request("GET", "/api/ping", t), 405},
      {"another site's Host", foreign, 403},
      {"unknown API path", request("POST", "/api/nothing", t), 404},
      {"the page", request("GET", "/", ""), 200},
      {"the print page of no song", request("GET", "/print?k=" + t + "&id=00000000", ""), 404},
  };
  clock.advance(40s);
  for (const Refused& c : refused) {
    EXPECT_EQ(s.send(c.req).status, c.status) << c.what;
    EXPECT_EQ(pingOf(s.app), start) << c.what << " moved the heartbeat";
  }
  {
    Dog dog(s.app, clock);
    clock.advance(5s);  // 45 s since the start: not yet
    EXPECT_FALSE(dog.endedAfterACheck());
    clock.advance(1ms);
    EXPECT_TRUE(dog.endedAfterACheck()) << "refused calls kept the run alive";
  }

  // Calls that pass the guard and fail in the endpoint each move it.
  struct Failed {
    const char* what;
    std::string path, body;
  } failed[] = {
      {"unknown song", "/api/project", R"({"id":"00000000"})"},
      {"body that is no JSON", "/api/project/save", "{"},
      {"path outside the folder", "/api/open", R"({"path":"/etc/passwd"})"},
  };
  for (const Failed& c : failed) {
    clock.advance(30s);
    EXPECT_EQ(s.send(request("POST", c.path, t, c.body)).status, 400) << c.what;
    EXPECT_EQ(pingOf(s.app), clock.at()) << c.what << " did not move the heartbeat";
  }
  Dog dog(s.app, clock);
  clock.advance(45s);
  EXPECT_FALSE(dog.endedAfterACheck()) << "a failed call was no sign of life";
  clock.advance(1ms);
  EXPECT_TRUE(dog.endedAfterACheck());
}

// A transcription holds the run while it goes on with no page calling (the
// window was closed), and the 45 seconds count from its end.
TEST(Watchdog, ARunningJobHoldsTheRunUntil45SecondsAfterItEnds) {
  ScopedEnv mock("TRANSCRIBE_MOCK", "1");
  HeldClock clock;
  TestServer s({}, [&] { return clock.now(); });
  store::Project song;
  song.ID = shell::newID();
  song.Title = "song";
  song.File = "song.mp3";
  song.Mime = "audio/mpeg";
  writeTestFile(song.path(), "ID3x");
  ASSERT_TRUE(song.save().has_value());
  ASSERT_EQ(s.api("/api/transcribe", R"({"id":")" + song.ID + R"("})").status, 200);
  {
    Dog dog(s.app, clock);
    clock.advance(2h);
    EXPECT_FALSE(dog.endedAfterACheck()) << "the run ended in the middle of the job";
    // The job ends by itself, long after the last call.
    for (int i = 0; i < 500 && [&] {
           std::lock_guard lock(s.app.mu);
           return s.app.job->running();
         }(); i++) {
      std::this_thread::sleep_for(10ms);
    }
    {
      std::lock_guard lock(s.app.mu);
      ASSERT_EQ(s.app.job->Stage, "done");
      EXPECT_EQ(s.app.job->Ended, clock.at());
    }
    clock.advance(45s);
    EXPECT_FALSE(dog.endedAfterACheck()) << "the idle time did not count from the job's end";
    clock.advance(1ms);
    EXPECT_TRUE(dog.endedAfterACheck());
  }
}

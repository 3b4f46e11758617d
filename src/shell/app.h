// The application record shared by every request handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cancel.h"
#include "shell/settings_record.h"

namespace base {
class JsonWriter;
}

namespace shell {

// A running job's stages, in the order it passes them; it ends in the last
// or in "error".
inline constexpr std::string_view kJobStages[] = {"uploading", "processing", "transcribing",
                                                  "done"};

// The one transcription job of the run.
struct Job {
  std::string ID;     // the project being transcribed
  std::string Stage;  // "uploading", "processing", "transcribing", "done" or "error"
  std::string Error;  // the user message of a failed job; empty otherwise
  int64_t Start = 0;  // when the job was accepted, whole seconds of Unix time
  // While a cut upload waits to be taken up again: the attempt to come (2 to
  // 5) and when it starts, whole seconds of Unix time; 0 otherwise.
  int RetryAttempt = 0;
  int64_t RetryAt = 0;
  // What the job sends Gemini: the file and its type, whether it is the
  // song's sound rather than its media, and the bytes of each. Set when the
  // job is made, never changed after.
  std::string SendPath, SendMime;
  bool SendSound = false;
  int64_t SendSize = 0, MediaSize = 0;

  // Not written. Raised to stop the job; shared with its task.
  std::shared_ptr<platform::Cancel> Stop = std::make_shared<platform::Cancel>();
  // Set once the task stores its result: too late to cancel.
  bool Storing = false;
  // When the job reached "done" or "error", by the app's clock.
  std::chrono::steady_clock::time_point Ended{};

  // Whether the job has yet to reach "done" or "error".
  bool running() const { return Stage != "done" && Stage != "error"; }
};

// Writes the job as {"id","stage","error" (when not empty),"start","retry"
// ({"attempt","at"}, only while a cut upload waits),"sent" ({"sound","size",
// "media"}: what is sent, when known)}.
void writeJob(base::JsonWriter& w, const Job& job);

struct App {
  using Clock = std::chrono::steady_clock;

  // Written once before serving starts and never changed: read without `mu`.
  std::string token;
  // Where the times of `ping` come from, for the API guard and the watchdog
  // alike: the steady clock, unless a test holds a clock of its own. Set
  // before serving starts; read without `mu`.
  std::function<Clock::time_point()> now = &Clock::now;
  // The one lock of the system. Guards `settings`, `job`, `ping` and `printKeys`, and is
  // held only for short stretches. Not re-entrant.
  std::mutex mu;
  Settings settings;
  std::shared_ptr<Job> job;  // the latest job of this run, or none
  Clock::time_point ping;    // the last accepted API call
  // The keys that open the print page once, each with the end of its life
  // (web/print_keys.h); guarded by `mu`.
  std::vector<std::pair<std::string, Clock::time_point>> printKeys;
  // The port the server listens on; fixed before serving starts.
  int port = 0;
  // The API key in use is read through `settings::appKey`, which unwraps it.
};

}  // namespace shell

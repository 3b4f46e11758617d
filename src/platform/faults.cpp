// The seam's rules and record: linked into the tests only (see faults.h).
#include "platform/faults.h"

#include <atomic>
#include <mutex>

namespace platform::faults {

namespace {

std::mutex mu;
std::atomic<bool> active{false};  // a rule is armed or operations are recorded
// Guarded by `mu`:
std::optional<Rule> armed;
std::vector<Event> failed;
bool recording = false;
std::vector<Event> events;

std::optional<Failure> check(Op op, std::string_view path, std::string_view to);

// Called with `mu` held whenever the rule or the recording changes.
void update() {
  active = armed.has_value() || recording;
  setCheck(&check);
}

}  // namespace

void arm(Rule rule) {
  std::lock_guard lock(mu);
  armed = std::move(rule);
  failed.clear();
  update();
}

void disarm() {
  std::lock_guard lock(mu);
  // `failed` is kept, so failures can still be read after disarming.
  armed.reset();
  update();
}

std::vector<Event> failures() {
  std::lock_guard lock(mu);
  return failed;
}

void record(bool on) {
  std::lock_guard lock(mu);
  recording = on;
  if (on) events.clear();
  update();
}

std::vector<Event> recorded() {
  std::lock_guard lock(mu);
  return events;
}

namespace {

std::optional<Failure> check(Op op, std::string_view path, std::string_view to) {
  if (!active) return std::nullopt;
  std::lock_guard lock(mu);
  std::optional<Failure> result;
  if (armed && (armed->ops & op) != 0 &&
      (armed->pathPart.empty() || path.find(armed->pathPart) != std::string_view::npos ||
       to.find(armed->pathPart) != std::string_view::npos)) {
    if (armed->skip > 0) {
      armed->skip--;
    } else if (armed->times != 0) {
      if (armed->times > 0) armed->times--;
      result = armed->failure;
    }
  }
  Event e{op, std::string(path), std::string(to), result.has_value()};
  if (result) failed.push_back(e);
  if (recording) events.push_back(std::move(e));
  return result;
}

}  // namespace

}  // namespace platform::faults

// The program's side of the disk seam (faults.h): one pointer, left empty
// unless the tests' library sets it.
#include <atomic>

#include "platform/faults.h"

namespace platform::faults {

namespace {
std::atomic<Check> installed{nullptr};
}  // namespace

void setCheck(Check check) { installed.store(check, std::memory_order_release); }

std::optional<Failure> onDisk(Op op, std::string_view path, std::string_view to) {
  Check check = installed.load(std::memory_order_acquire);
  if (check == nullptr) return std::nullopt;
  return check(op, path, to);
}

}  // namespace platform::faults

// The test seam's failures (platform/faults.h) as this system's error numbers.
#pragma once

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/faults.h"

namespace platform {

inline int errnoOf(faults::Failure failure) {
  switch (failure) {
    case faults::Failure::kNoSpace:
    case faults::Failure::kShortWrite:
      return ENOSPC;
    case faults::Failure::kDenied:
      return EACCES;
    case faults::Failure::kReadOnly:
      return EROFS;
    case faults::Failure::kIO:
      break;
  }
  return EIO;
}

// The error number the seam asks `op` on `path` to fail with, if any.
inline std::optional<int> injectedErrno(faults::Op op, std::string_view path,
                                        std::string_view to = {}) {
  auto failure = faults::onDisk(op, path, to);
  if (!failure) return std::nullopt;
  return errnoOf(*failure);
}

}  // namespace platform

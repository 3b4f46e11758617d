// The error value that crosses module boundaries. Its message is the text the
// user will read, passed on unchanged by every layer.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string message;
};

// Success, or the reason for failure.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace base

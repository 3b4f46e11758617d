// Changing an environment variable for one scope of a test.
#pragma once

#include <optional>
#include <string>
#include <utility>

// Sets (or, with a null value, removes) an environment variable until the end
// of the scope, then puts back what was there: also when an assertion ends the
// test early, so that no test leaves its setting to the ones after it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(std::string name, const std::string& value)
      : ScopedEnv(std::move(name), value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;  // none: it was not set
};

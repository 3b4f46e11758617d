#include "support/scoped_env.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "platform/folders.h"
#endif

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
#ifdef _WIN32
  // The system's copy tells an empty value from none; the runtime's does not.
  if (GetEnvironmentVariableA(name_.c_str(), nullptr, 0) > 0) {
    old_ = platform::envVar(name_.c_str());
  }
#else
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
#endif
  if (value) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

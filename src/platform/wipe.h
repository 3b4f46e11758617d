// Wiping memory that held a secret (the Gemini API key), so that it does not
// linger in freed memory. The writes are ones the compiler may not drop:
// sodium_memzero on POSIX, SecureZeroMemory on Windows.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

void wipeMemory(void* data, size_t size);

// Overwrites the whole buffer of `text` (its capacity, not only its length)
// and leaves it empty.
inline void wipe(std::string& text) {
  wipeMemory(text.data(), text.capacity());
  text.clear();
}

// Wipes a text when it goes out of scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  ~WipeOnExit() { wipe(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& text_;
};

}  // namespace platform

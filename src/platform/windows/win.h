// Helpers shared by the Windows side of the platform layer: text crosses the
// wall as UTF-8 and meets the system's calls as UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::win {

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code, in UTF-8 without the trailing line
// break; the code in decimal when the system has no text for it.
std::string errorText(DWORD code);
inline base::Error lastError() { return base::Error{errorText(GetLastError())}; }

// A procedure of a system library, looked up by name. The library is loaded
// from the system folder only (never from the program's or the current
// folder) and stays loaded. Null when either is missing.
FARPROC systemProc(const wchar_t* library, const char* name);

template <typename Fn>
Fn systemProcAs(const wchar_t* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(systemProc(library, name)));
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      if (valid()) CloseHandle(h_);
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace platform::win

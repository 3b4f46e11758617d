// Helpers for the Windows platform tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"

namespace platform {

// Whether the tests run under Wine rather than on Windows itself.
inline bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The full path of the running test program.
inline std::string selfPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

// The lines of a text that ends each with "\n".
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The text of a file that another process writes, once it is there; "" when
// it does not come within ten seconds.
inline std::string awaitFile(const std::string& path) {
  for (int i = 0; i < 200; i++) {
    auto text = readFile(path);
    if (text && !text->empty()) return *text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

}  // namespace platform

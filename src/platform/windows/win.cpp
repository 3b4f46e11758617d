/*
 * Converts text between UTF-8 and UTF-16, puts system error codes into words and finds procedures
 * in system libraries. Messages come from Windows as UTF-16 and leave through narrow().
 */
#include "platform/windows/win.h"

namespace platform::win {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call has no buffer and only reports the size needed. As the length is passed
  // explicitly, that count includes no closing null.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string errorText(DWORD code) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer, hence the pointer's address as the argument and the LocalFree
  // below. Placeholders such as %1 stay in the text, since no arguments are given.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text(buf ? buf : L"", n);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return std::to_string(code);
  return narrow(text);
}

FARPROC systemProc(const wchar_t* library, const char* name) {
  HMODULE lib = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!lib) return nullptr;
  return GetProcAddress(lib, name);
}

}  // namespace platform::win

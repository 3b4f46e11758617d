#ifdef _WIN32

#include "support/posix_env_windows.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

int put(const std::wstring& name, const std::wstring* value) {
  // _wputenv keeps the runtime's tables; SetEnvironmentVariableW the system's.
  std::wstring entry = name + L"=" + (value ? *value : L"");
  bool ok = SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  // "NAME=" clears the runtime's entry, which is also how an empty value is
  // kept apart from none there: the system's copy holds the empty value.
  ok = _wputenv(entry.c_str()) == 0 && ok;
  if (value && value->empty()) SetEnvironmentVariableW(name.c_str(), L"");
  return ok ? 0 : -1;
}

}  // namespace

int setenv(const char* name, const char* value, int overwrite) {
  std::wstring n = wide(name);
  if (!overwrite && GetEnvironmentVariableW(n.c_str(), nullptr, 0) > 0) return 0;
  std::wstring v = wide(value);
  return put(n, &v);
}

int unsetenv(const char* name) { return put(wide(name), nullptr); }

#endif

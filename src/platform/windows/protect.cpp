// DPAPI for the current Windows user. CryptProtectData, CryptUnprotectData
// and LocalFree are looked up by name in crypt32.dll and kernel32.dll.
#include "platform/protect.h"

#include "platform/windows/win.h"

namespace platform {

namespace {

// DATA_BLOB: the byte count, then the address of the first byte.
struct Blob {
  DWORD n;
  BYTE* p;
};

// CryptProtectData and CryptUnprotectData take the same seven arguments; the
// second (a description) is passed as null to both.
using CryptCall = BOOL(WINAPI*)(Blob* in, void* description, Blob* entropy, void* reserved,
                                void* prompt, DWORD flags, Blob* out);
using LocalFreeCall = HLOCAL(WINAPI*)(HLOCAL);

constexpr DWORD kUIForbidden = 0x1;  // CRYPTPROTECT_UI_FORBIDDEN: never a dialog

std::expected<std::string, base::Error> dpapi(const char* procedure, std::string_view data,
                                              bool wipe) {
  if (data.empty()) return base::fail("empty");
  static const auto localFree = win::systemProcAs<LocalFreeCall>(L"kernel32.dll", "LocalFree");
  auto call = win::systemProcAs<CryptCall>(L"crypt32.dll", procedure);
  if (!call || !localFree) return std::unexpected(win::lastError());
  Blob in{static_cast<DWORD>(data.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(data.data()))};
  Blob out{0, nullptr};
  if (!call(&in, nullptr, nullptr, nullptr, nullptr, kUIForbidden, &out)) {
    return std::unexpected(win::lastError());
  }
  std::string result(reinterpret_cast<const char*>(out.p), out.n);
  if (wipe) SecureZeroMemory(out.p, out.n);  // the plain key, in the system's block
  localFree(out.p);
  return result;
}

}  // namespace

std::expected<std::string, base::Error> protectForUser(std::string_view data) {
  return dpapi("CryptProtectData", data, false);
}

std::expected<std::string, base::Error> unprotectForUser(std::string_view data) {
  return dpapi("CryptUnprotectData", data, true);
}

}  // namespace platform

// The Windows test program doubles as the stand-in for the programs that the
// system starts (Edge, rundll32) and for children of the process tests: with
// LYRAFON_TEST_CHILD set it does the stand-in's part before any test runs.
//   args:FILE         writes its arguments, one per line, to FILE; exits with 7
//   log:FILE          adds them to the end of FILE instead, so that no start
//                     is lost; exits with 7
//   print:N:FILE      the same, then writes N bytes to the path given with
//                     --print-to-pdf=, as the headless browser would
//   sleep             sleeps for a minute
//   spawn:FILE        starts itself in "sleep" mode, writes that child's
//                     process id to FILE and sleeps for a minute
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/windows/win.h"

namespace {

void writeTo(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(h);
}

// Adds `text` at the end of the file in one write, beside other starts doing
// the same.
void appendTo(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  DWORD done;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(h);
}

// The arguments after the program's name, one per line; and the value of
// --print-to-pdf= among them.
std::string arguments(std::wstring* printTo) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string text;
  for (int i = 1; i < argc; i++) {
    std::wstring a = argv[i];
    text += platform::win::narrow(a) + "\n";
    if (a.starts_with(L"--print-to-pdf=")) *printTo = a.substr(15);
  }
  return text;
}

[[maybe_unused]] const int kStandIn = [] {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(L"LYRAFON_TEST_CHILD", buf, 4096);
  if (n == 0 || n >= 4096) return 0;
  std::wstring mode(buf, n);
  std::wstring printTo;
  if (mode.starts_with(L"args:")) {
    writeTo(mode.substr(5), arguments(&printTo));
    ExitProcess(7);
  }
  if (mode.starts_with(L"log:")) {
    appendTo(mode.substr(4), arguments(&printTo));
    ExitProcess(7);
  }
  if (mode.starts_with(L"print:")) {
    size_t colon = mode.find(L':', 6);
    size_t bytes = std::stoul(mode.substr(6, colon - 6));
    writeTo(mode.substr(colon + 1), arguments(&printTo));
    if (!printTo.empty()) writeTo(printTo, std::string(bytes, '%'));
    ExitProcess(0);
  }
  if (mode == L"sleep") {
    Sleep(60000);
    ExitProcess(0);
  }
  if (mode.starts_with(L"spawn:")) {
    SetEnvironmentVariableW(L"LYRAFON_TEST_CHILD", L"sleep");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      writeTo(mode.substr(6), std::to_string(pi.dwProcessId));
    }
    Sleep(60000);
    ExitProcess(0);
  }
  return 0;
}();

}  // namespace

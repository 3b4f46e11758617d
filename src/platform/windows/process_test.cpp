#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#include "support/temp_home.h"

namespace platform {
namespace {

// The test program doubles as the child that these tests start: with
// LYRAFON_TEST_CHILD set it does the child's part before any test runs.
//   args:FILE   writes its arguments, one per line, to FILE and exits with 7
//   sleep       sleeps for a minute
//   spawn:FILE  starts itself in "sleep" mode, writes that child's process id
//               to FILE and sleeps for a minute
[[maybe_unused]] const int kChildMode = [] {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(L"LYRAFON_TEST_CHILD", buf, 4096);
  if (n == 0 || n >= 4096) return 0;
  std::wstring mode(buf, n);
  auto writeTo = [](const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    CloseHandle(h);
  };
  if (mode.starts_with(L"args:")) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string text;
    for (int i = 1; i < argc; i++) text += win::narrow(argv[i]) + "\n";
    writeTo(mode.substr(5), text);
    ExitProcess(7);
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

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Waits for a file that a child writes.
std::string awaitFile(const std::string& path) {
  for (int i = 0; i < 200; i++) {
    auto text = readFile(path);
    if (text && !text->empty()) return *text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST(WindowsProcess, ArgumentsArriveExactlyAsGiven) {
  TempHome home;
  std::string record = home / "args.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("args:" + record).c_str());
  const std::vector<std::string> args = {
      "--user-data-dir=C:\\Users\\שם עם רווח\\AppData\\Local\\Lyrafon\\pdf",
      "--print-to-pdf=C:\\Documents\\תמלולים\\שיר (2).pdf.part",
      "plain",
      "",
      "with \"quotes\" inside",
      "trailing backslash\\",
      "C:\\folder with space\\",
      "back\\\\\"slashes before a quote",
      "tab\there",
      "http://127.0.0.1:47826/print?k=ab&id=cd&trans=1",
  };
  auto code = runAndWait(selfPath(), args, std::chrono::seconds(60));
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 7);
  EXPECT_EQ(lines(readFile(record).value_or("")), args);
}

TEST(WindowsProcess, StartDetachedDoesNotWait) {
  TempHome home;
  std::string record = home / "detached.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("args:" + record).c_str());
  EXPECT_TRUE(startDetached(selfPath(), {"--app=http://127.0.0.1:47826/", "שלום"}));
  EXPECT_EQ(awaitFile(record), "--app=http://127.0.0.1:47826/\nשלום\n");
  EXPECT_FALSE(startDetached(home / "missing.exe", {}));
}

TEST(WindowsProcess, TimeOutKillsTheProgramAndWhatItStarted) {
  TempHome home;
  std::string pidFile = home / "pid.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("spawn:" + pidFile).c_str());
  auto code = runAndWait(selfPath(), {}, std::chrono::seconds(5));
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, "timeout");

  std::string pid = readFile(pidFile).value_or("");
  ASSERT_FALSE(pid.empty()) << "the child did not start its own child in time";
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (grandchild) {
    EXPECT_EQ(WaitForSingleObject(grandchild, 10000), WAIT_OBJECT_0)
        << "the grandchild outlived the time-out";
    CloseHandle(grandchild);
  }
}

TEST(WindowsProcess, MissingProgramIsAnError) {
  TempHome home;
  EXPECT_FALSE(runAndWait(home / "none.exe", {}, std::chrono::seconds(5)));
  ScopedEnv path("PATH", home.path().c_str());
  auto code = runAndWait("none", {}, std::chrono::seconds(5));
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, "not found");
}

// rundll32.exe is found through PATH and given the handler and the target.
TEST(WindowsProcess, OpenWithDefaultHandsTheTargetToRundll32) {
  TempHome home;
  std::string bin = home / "bin";
  ASSERT_TRUE(makeDirs(bin));
  ASSERT_TRUE(CopyFileW(win::wide(selfPath()).c_str(), win::wide(joinPath(bin, "rundll32.exe")).c_str(),
                        FALSE));
  std::string record = home / "open.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("args:" + record).c_str());
  ScopedEnv path("PATH", (home / "empty;" + bin).c_str());
  openWithDefault("C:\\Users\\x\\Documents\\תמלולים\\שיר (3).docx");
  EXPECT_EQ(awaitFile(record), "url.dll,FileProtocolHandler\nC:\\Users\\x\\Documents\\תמלולים\\שיר (3).docx\n");
}

TEST(WindowsProcess, EdgeIsLookedForInTheProgramFoldersInOrder) {
  TempHome home;
  std::string x86 = home / "pf86", pf = home / "pf", local = home / "local";
  ScopedEnv a("ProgramFiles(x86)", x86.c_str());
  ScopedEnv b("ProgramFiles", pf.c_str());
  ScopedEnv c("LocalAppData", local.c_str());
  auto edgeIn = [](const std::string& root) {
    return joinPath(root, "Microsoft\\Edge\\Application\\msedge.exe");
  };
  EXPECT_EQ(browserPath(), "");
  writeTestFile(edgeIn(local), "");
  EXPECT_EQ(browserPath(), edgeIn(local));
  writeTestFile(edgeIn(pf), "");
  EXPECT_EQ(browserPath(), edgeIn(pf));
  writeTestFile(edgeIn(x86), "");
  EXPECT_EQ(browserPath(), edgeIn(x86));
  ScopedEnv none("ProgramFiles(x86)", "");  // empty counts as unset
  EXPECT_EQ(browserPath(), edgeIn(pf));
  EXPECT_TRUE(browserExtraArgs().empty());
}

}  // namespace
}  // namespace platform

/*
 * Checks program starting end to end: real child processes are run, and what they received or did
 * is read back from files. Each test that needs a child sets LYRAFON_TEST_CHILD first, because the
 * child inherits the environment and picks its role from it before any test would run in it.
 * Waited runs report through their exit code or error, while detached ones are observed only
 * through the file they write.
 */
#include "platform/process.h"

#include <windows.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace platform {
namespace {

// The children started here are the test program itself, as a stand-in
// (stand_in_test.cpp).

TEST(WindowsProcess, ArgumentsArriveExactlyAsGiven) {
  TempHome home;
  std::string record = home / "args.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("args:" + record).c_str());
  // Quoting by example: the argument ending in one backslash holds a space, so it is quoted and
  // the backslash doubled before the closing quote. The two backslashes before a quote become 2 *
  // 2 + 1 = 5.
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
  // The empty argument survives as an empty line; an argument holding a line break would be split
  // here.
  EXPECT_EQ(lines(readFile(record).value_or("")), args);
}

TEST(WindowsProcess, StartDetachedDoesNotWait) {
  TempHome home;
  std::string record = home / "detached.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("args:" + record).c_str());
  EXPECT_TRUE(startDetached(selfPath(), {"--app=http://127.0.0.1:47826/", "שלום"}));
  // Nothing waits for the child, so the file is polled until it has text.
  EXPECT_EQ(awaitFile(record), "--app=http://127.0.0.1:47826/\nשלום\n");
  EXPECT_FALSE(startDetached(home / "missing.exe", {}));
}

TEST(WindowsProcess, TimeOutKillsTheProgramAndWhatItStarted) {
  TempHome home;
  std::string pidFile = home / "pid.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("spawn:" + pidFile).c_str());
  // Within these five seconds the child must start, spawn its own child and write the id. Both
  // then sleep for a minute, so only the kill can end them in time.
  auto code = runAndWait(selfPath(), {}, std::chrono::seconds(5));
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, "timeout");

  std::string pid = readFile(pidFile).value_or("");
  ASSERT_FALSE(pid.empty()) << "the child did not start its own child in time";
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  // A null handle is taken to mean that the grandchild has already gone.
  if (grandchild) {
    EXPECT_EQ(WaitForSingleObject(grandchild, 10000), WAIT_OBJECT_0)
        << "the grandchild outlived the time-out";
    CloseHandle(grandchild);
  }
}

TEST(WindowsProcess, MissingProgramIsAnError) {
  TempHome home;
  // A path with a separator skips the PATH search, so the failure comes from CreateProcessW and
  // its text is left unchecked.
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
  // The first PATH entry does not exist, so the search must go on to the second.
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
  // Files are added in the reverse of the search order, so each new one must win over those
  // already there.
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

/*
 * Checks the program's folder functions and the path functions beneath them against environment
 * variables, the user's registry and Windows path syntax. Tests that need a known profile create a
 * TempHome first and build the expected paths from it, while single variables are changed through
 * ScopedEnv objects local to the test. The registry has no such guard: the test that moves the
 * Documents folder saves the old value, reads its result and puts the value back by hand, in that
 * order. The path table only passes strings and creates no files.
 */
#include "platform/folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace platform {
namespace {

TEST(WindowsFolders, ProgramFoldersFollowTheUserProfile) {
  TempHome home;
  EXPECT_EQ(shell::dataDir(), home / "AppData/Local/Lyrafon");
  EXPECT_EQ(shell::projectsDir(), home / "AppData/Local/Lyrafon/projects");
  EXPECT_EQ(shell::settingsPath(), home / "AppData/Roaming/Lyrafon/settings.json");
  EXPECT_EQ(tempDir(), home / "tmp");
  EXPECT_EQ(homeDir(), home.path());

  // Without LocalAppData the data folder moves to the temporary folder; without
  // the roaming folder the settings do.
  ScopedEnv noLocal("LocalAppData", nullptr);
  ScopedEnv noRoaming("AppData", nullptr);
  EXPECT_EQ(shell::dataDir(), home / "tmp/Lyrafon");
  EXPECT_EQ(shell::settingsPath(), home / "tmp/Lyrafon/settings.json");
}

TEST(WindowsFolders, EnvironmentValuesKeepTheirHebrewLetters) {
  ScopedEnv var("LYRAFON_TEST_VALUE", "C:\\משתמש\\ש ל ו ם");
  EXPECT_EQ(envVar("LYRAFON_TEST_VALUE"), "C:\\משתמש\\ש ל ו ם");
  EXPECT_EQ(envVar("lyrafon_test_value"), "C:\\משתמש\\ש ל ו ם");  // names ignore case
  EXPECT_EQ(envVar("LYRAFON_TEST_UNSET"), "");
}

TEST(WindowsFolders, DocumentsComeFromTheShell) {
  std::string docs = documentsDir();
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(presence(docs), Presence::kExists) << docs;
  EXPECT_EQ(shell::outputDir(), joinPath(docs, "תמלולים"));
}

// The shell keeps a moved Documents folder in the user's registry. Changing
// it is only done inside Wine's throw-away prefix, never on a real desktop.
TEST(WindowsFolders, OutputFollowsAMovedDocumentsFolder) {
  if (!underWine()) GTEST_SKIP() << "moves the Documents folder only inside Wine";
  TempHome home;
  std::string moved = home / "מסמכים שלי";
  ASSERT_TRUE(makeDirs(moved));
  HKEY key;
  // Query access is for saving the old value, set access for writing the new one and for deleting
  // it again.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                          0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  wchar_t old[1024];
  DWORD oldSize = sizeof old, type = 0;
  bool hadOld = RegQueryValueExW(key, L"Personal", nullptr, &type,
                                 reinterpret_cast<BYTE*>(old), &oldSize) == ERROR_SUCCESS;
  std::wstring value = win::wide(moved);
  // The registry counts bytes, not characters, and a string's size includes its terminating null,
  // hence the + 1.
  RegSetValueExW(key, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));

  // This must run while the moved value is in place; the result is kept and compared only after
  // the registry is restored.
  std::string got = shell::outputDir();

  if (hadOld) {
    // The saved type and byte count go back with the data, so the value is restored as it was
    // read.
    RegSetValueExW(key, L"Personal", 0, type, reinterpret_cast<BYTE*>(old), oldSize);
  } else {
    RegDeleteValueW(key, L"Personal");
  }
  RegCloseKey(key);
  EXPECT_EQ(got, home / "מסמכים שלי/תמלולים");
}

TEST(WindowsFolders, UniquePathJoinsTheWindowsWayAndIgnoresCase) {
  TempHome home;
  std::string dir = home / "out";
  EXPECT_EQ(shell::uniquePath(dir, "שיר", ".srt"), dir + "\\שיר.srt");
  // Only the extension's case differs from the name asked for, yet it counts as taken, and the
  // next free name starts at (2).
  writeTestFile(dir + "\\שיר.SRT", "");  // the same name to Windows
  EXPECT_EQ(shell::uniquePath(dir, "שיר", ".srt"), dir + "\\שיר (2).srt");
}

// One input path with the results expected from cleanPath, parentPath and baseName, each called on
// the raw input.
struct PathCase {
  const char* in;
  const char* clean;
  const char* parent;
  const char* base;
};

// In "C:/Users//x/./y/../z" the slashes turn, the empty and "." parts drop out and ".." cancels y,
// leaving "C:\Users\x\z". A ".." at a drive root vanishes, but leading ones in a relative path
// stay. "C:" alone is relative to that drive's current folder, so it becomes "C:." and not the
// root.
TEST(WindowsFolders, PathsFollowWindowsRules) {
  const PathCase cases[] = {
      {"", ".", ".", "."},
      {"a", "a", ".", "a"},
      {"C:\\Users\\x\\", "C:\\Users\\x", "C:\\Users", "x"},
      {"C:/Users//x/./y/../z", "C:\\Users\\x\\z", "C:\\Users\\x", "z"},
      {"C:\\..\\a", "C:\\a", "C:\\", "a"},
      {"C:\\", "C:\\", "C:\\", "\\"},
      {"C:", "C:.", "C:.", "."},
      {"..\\..\\a", "..\\..\\a", "..\\..", "a"},
      {"a\\..\\..", "..", ".", ".."},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b", "\\\\server\\share\\", "b"},
      {"D:\\שירים\\שיר.mp3", "D:\\שירים\\שיר.mp3", "D:\\שירים", "שיר.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(parentPath(c.in), c.parent) << c.in;
    EXPECT_EQ(baseName(c.in), c.base) << c.in;
  }
  EXPECT_EQ(joinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(joinPath("C:\\a\\", "b"), "C:\\a\\b");
  // Joining adds a separator only where none ends the folder, and leaves the forward slashes as
  // they are.
  EXPECT_EQ(joinPath("C:/a/", "b"), "C:/a/b");
}

}  // namespace
}  // namespace platform

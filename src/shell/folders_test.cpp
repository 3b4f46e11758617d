/*
 * Checks the derived paths inside a temporary home, first at their default places, then with the
 * environment or the desktop's folder file changed.
 */
#include "shell/folders.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_home.h"

TEST(Folders, FollowTheDesktopConventions) {
  TempHome home;
  EXPECT_EQ(shell::dataDir(), home / ".local/share/Lyrafon");
  EXPECT_EQ(shell::projectsDir(), home / ".local/share/Lyrafon/projects");
  EXPECT_EQ(shell::settingsPath(), home / ".config/Lyrafon/settings.json");
  EXPECT_EQ(shell::outputDir(), home / "Documents/תמלולים");

  // Set after the first checks in the same process, so a path cached by the earlier calls would
  // fail here.
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "conf").c_str(), 1);
  EXPECT_EQ(shell::dataDir(), home / "data/Lyrafon");
  EXPECT_EQ(shell::settingsPath(), home / "conf/Lyrafon/settings.json");
}

TEST(Folders, OutputFollowsAMovedDocumentsFolder) {
  TempHome home;
  writeTestFile(home / ".config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  // The `$HOME` in the quoted value has to be expanded before the subfolder is joined on.
  EXPECT_EQ(shell::outputDir(), home / "Papers/תמלולים");
}

TEST(Folders, WithoutAHomeFallToTheTemporaryFolder) {
  TempHome home;
  unsetenv("HOME");
  EXPECT_EQ(shell::dataDir(), home / "tmp/Lyrafon");
  EXPECT_EQ(shell::settingsPath(), home / "tmp/Lyrafon/settings.json");
  // Unlike the other two, this one ends as a relative path.
  EXPECT_EQ(shell::outputDir(), "Documents/תמלולים");
}

// The settings file on Windows: under the roaming application-data folder,
// the key in the "dpapi:" form only.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/folders.h"
#include "shell/settings_record.h"
#include "support/temp_home.h"

namespace {

// Saves a key given in the "plain:" form and follows it to disk and back. The file may hold
// neither the key nor its base64 text, and the folder nothing but the settings file.
TEST(WindowsSettings, SavedInTheRoamingFolderWithTheKeyProtected) {
  TempHome home;
  const std::string key = "AIzaSyWindowsKey";
  shell::Settings s{true, "plain:" + base::base64::encode(key), "gemini-2.5-pro", "null"};
  ASSERT_TRUE(settings::saveSettings(s));
  EXPECT_EQ(shell::settingsPath(), home / "AppData/Roaming/Lyrafon/settings.json");
  std::string text = readTestFile(shell::settingsPath());
  EXPECT_EQ(text.find(key), std::string::npos);
  EXPECT_EQ(text.find(base::base64::encode(key)), std::string::npos);
  EXPECT_EQ(platform::listDir(home / "AppData/Roaming/Lyrafon"),
            std::vector<std::string>{"settings.json"});

  // Loading keeps the key in its protected form; appKey is what turns it back into the original
  // text.
  shell::App app;
  app.settings = shell::loadSettings();
  EXPECT_TRUE(app.settings.Accepted);
  EXPECT_TRUE(app.settings.Key.starts_with("dpapi:")) << text;
  EXPECT_EQ(app.settings.Model, "gemini-2.5-pro");
  EXPECT_EQ(settings::appKey(app), key);
}

// A plain file stands where the settings folder should be, so the save must report an error with a
// message and leave that file's content as it was.
TEST(WindowsSettings, AFileInThePlaceOfTheFolderFailsTheSave) {
  TempHome home;
  writeTestFile(home / "AppData/Roaming/Lyrafon", "in the way");
  auto s = settings::saveSettings(shell::Settings{true, "", "", ""});
  ASSERT_FALSE(s);
  EXPECT_FALSE(s.error().message.empty());
  EXPECT_EQ(readTestFile(home / "AppData/Roaming/Lyrafon"), "in the way");
}

}  // namespace

/*
 * Checks how settings are read from damaged, partly wrong and minimal texts, through the file and
 * directly from a string.
 */
#include "shell/settings_record.h"

#include <gtest/gtest.h>

#include "shell/folders.h"
#include "support/temp_home.h"

TEST(LoadSettings, MissingOrBrokenFileGivesDefaults) {
  TempHome home;
  shell::Settings none = shell::loadSettings();
  EXPECT_FALSE(none.Accepted);
  EXPECT_EQ(none.Key, "");
  EXPECT_EQ(none.Model, "");
  EXPECT_EQ(none.Options, "");

  // The last text begins with a valid object, but the trailing "x" spoils the whole, so its true
  // `accepted` is not taken.
  for (const char* text : {"", "{", "not json", "[1,2]", "\"text\"", "{\"accepted\":true} x"}) {
    writeTestFile(shell::settingsPath(), text);
    shell::Settings s = shell::loadSettings();
    EXPECT_FALSE(s.Accepted) << text;
    EXPECT_EQ(s.Options, "") << text;
  }
}

TEST(LoadSettings, WrongTypeSkipsOnlyThatMember) {
  shell::Settings s = shell::parseSettings(
      R"({"accepted":"yes","key":"dpapi:QUJD","model":"gemini-2.5-pro","options":{"lang":"en"},"extra":1})");
  // The string "yes" is not converted to a boolean; the default stays.
  EXPECT_FALSE(s.Accepted);
  EXPECT_EQ(s.Key, "dpapi:QUJD");
  EXPECT_EQ(s.Model, "gemini-2.5-pro");
  EXPECT_EQ(s.Options, R"({"lang":"en"})");

  s = shell::parseSettings(R"({"accepted":true,"key":5,"model":null})");
  EXPECT_TRUE(s.Accepted);
  EXPECT_EQ(s.Key, "");
  EXPECT_EQ(s.Model, "");
}

TEST(LoadSettings, NullOptionsAreKeptAsNull) {
  // A null member is present and is kept as the text "null"; only an absent one leaves the field
  // empty.
  EXPECT_EQ(shell::parseSettings(R"({"options":null})").Options, "null");
  EXPECT_EQ(shell::parseSettings(R"({"accepted":true})").Options, "");
}

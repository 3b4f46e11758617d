/*
 * Exercises the stored key forms and the saving of settings against real files under a temporary
 * home. Every test sets up a `TempHome` first, since the settings path is worked out anew from the
 * environment on each call. The key tests go from `protect` to `unprotect` and on to `appKey`; the
 * save tests write with `saveSettings` and check the file's text or what `parseSettings` makes of
 * it. Save tickets come from one counter for the whole process, so a fresh ticket is newer than
 * those of earlier tests.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "platform/files.h"
#include "shell/app.h"
#include "shell/folders.h"
#include "support/temp_home.h"

namespace {

// Makes protection fail: a file stands where the data folder belongs.
void blockDataFolder(const TempHome& home) {
  // A folder cannot be made where a regular file stands, so `protect` falls back to the "plain:"
  // form.
  writeTestFile(home / ".local/share/Lyrafon", "not a folder");
}

}  // namespace

TEST(KeyForms, ProtectedKeyRoundTrips) {
  TempHome home;
  // A usual key, a single byte, and non-ASCII text with spaces: the key is handled as bytes.
  for (std::string key : {"AIzaSyExample123", "k", "מפתח עם רווח"}) {
    std::string stored = settings::protect(key);
    ASSERT_TRUE(stored.starts_with("dpapi:")) << stored;
    EXPECT_EQ(stored.find(base::base64::encode(key)), std::string::npos);
    // The 6 skips "dpapi:". Decoding strictly matters here because `unprotect` decodes leniently
    // and would hide malformed Base64.
    ASSERT_TRUE(base::base64::decode(stored.substr(6))) << "strict Base64 expected: " << stored;
    EXPECT_EQ(settings::unprotect(stored), key);
  }
  // Because empty input is refused, `protect("")` gives a bare "plain:", which `unprotect` reads
  // back as no key.
  EXPECT_EQ(settings::dpapi(settings::DpapiCall::kProtect, "").error().message, "empty");
  EXPECT_EQ(settings::dpapi(settings::DpapiCall::kUnprotect, "").error().message, "empty");
}

TEST(KeyForms, UnprotectOfEachStoredForm) {
  TempHome home;
  std::string sealed = settings::protect("secret-key");
  // The Base64 without its prefix, for building damaged variants. Cutting 8 characters removes two
  // whole groups, so what is left still decodes and the failure comes from the unwrapping.
  std::string b64 = sealed.substr(6);
  struct Case {
    std::string stored;
    std::string key;
  } cases[] = {
      {"", ""},
      {"AIzaSyHandWritten", ""},  // neither prefix
      {"DPAPI:" + b64, ""},       // prefixes are exact
      {"dpapi:", ""},
      {"dpapi:!!!!", ""},
      {"dpapi:" + b64.substr(0, b64.size() - 8), ""},  // cut short: unwrapping fails
      {sealed + "*junk", "secret-key"},                // damage after the end is ignored
      {"plain:QUJDRA==", "ABCD"},
      {"plain:QUJDREVG", "ABCDEF"},
      {"plain:QUJDRA", "ABC"},         // a short group at the end is dropped
      {"plain:QUJD*REVG", "ABC"},      // bytes before the damaged place are kept
      {"plain:QU=DREVG", ""},          // padding out of place
      {"plain:QUJDRA==QUJD", "ABCD"},  // padding ends the text
      {"plain:QUJD\r\nRA==", "ABCD"},  // line breaks are skipped
      {"plain:", ""},
  };
  // In the plain cases "QUJD" decodes to "ABC" and "RA==" to "D"; without its padding "RA" is an
  // incomplete group, so "QUJDRA" gives just "ABC".
  for (const auto& c : cases) EXPECT_EQ(settings::unprotect(c.stored), c.key) << c.stored;
}

TEST(KeyForms, FailedProtectionKeepsThePlainFormInMemory) {
  TempHome home;
  blockDataFolder(home);
  std::string stored = settings::protect("AIza-only-for-this-run");
  EXPECT_EQ(stored, "plain:" + base::base64::encode("AIza-only-for-this-run"));
  EXPECT_EQ(settings::unprotect(stored), "AIza-only-for-this-run");
}

TEST(KeyForms, KeyFromAnotherAccountIsEmpty) {
  // Declared outside the block so that the sealed key outlives the home it was sealed under.
  std::string stored;
  {
    TempHome mine;
    stored = settings::protect("AIza-mine");
  }
  // A fresh home stands in for the other account: it has nothing that can unwrap the first home's
  // key.
  TempHome theirs;
  EXPECT_EQ(settings::unprotect(stored), "");
  shell::App app;
  app.settings.Key = stored;
  EXPECT_EQ(settings::appKey(app), "");
  // A key sealed under the present home does unwrap, so the empty result above comes from the
  // change of home and not from `appKey`.
  app.settings.Key = settings::protect("AIza-theirs");
  EXPECT_EQ(settings::appKey(app), "AIza-theirs");
}

TEST(SaveSettings, ExactBytes) {
  TempHome home;
  struct Case {
    shell::Settings s;
    std::string text;
  } cases[] = {
      {{true, "", "", ""}, "{\n  \"accepted\": true\n}"},
      {{false, "", "", "null"}, "{\n  \"accepted\": false,\n  \"options\": null\n}"},
      {{true, "", "gemini-2.5-pro", R"({"lang":"en","flags":[true,1.5]})"},
       "{\n  \"accepted\": true,\n  \"model\": \"gemini-2.5-pro\",\n  \"options\": {\n"
       "    \"lang\": \"en\",\n    \"flags\": [\n      true,\n      1.5\n    ]\n  }\n}"},
      // A form that is no key at all is kept as it was found.
      {{false, "hand-edited", "", "[]"},
       "{\n  \"accepted\": false,\n  \"key\": \"hand-edited\",\n  \"options\": []\n}"},
      // Numbers keep the form they have in memory, so the file reads back as
      // the same options: 1.0 does not turn into the integer 1.
      {{false, "", "", "[1.0,100.0,-0.0,0.1,1e+300,-3]"},
       "{\n  \"accepted\": false,\n  \"options\": [\n    1.0,\n    100.0,\n    -0.0,\n"
       "    0.1,\n    1e+300,\n    -3\n  ]\n}"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(settings::saveSettings(c.s));
    EXPECT_EQ(readTestFile(shell::settingsPath()), c.text);
  }
  // The file still holds the last case, `cases[4]`. Its options were written indented, and parsing
  // makes them compact again.
  EXPECT_EQ(shell::parseSettings(readTestFile(shell::settingsPath())).Options, cases[4].s.Options);
  struct stat st;
  ASSERT_EQ(stat(shell::settingsPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The temporary "settings.json.tmp" must be gone after the rename.
  EXPECT_EQ(platform::listDir(home / ".config/Lyrafon"), std::vector<std::string>{"settings.json"});
}

TEST(SaveSettings, KeyIsWrittenOnlyProtected) {
  TempHome home;
  const std::string key = "AIzaSyPlainFromFile";
  // The state left by an earlier failed protection, although protection works now, so the save can
  // seal the key.
  shell::Settings s{true, "plain:" + base::base64::encode(key), "", ""};
  ASSERT_TRUE(settings::saveSettings(s));
  std::string text = readTestFile(shell::settingsPath());
  EXPECT_EQ(text.find(key), std::string::npos);
  // The "plain:" form holds the key as Base64, so searching for the bare key alone would miss a
  // leak.
  EXPECT_EQ(text.find(base::base64::encode(key)), std::string::npos);
  shell::Settings back = shell::parseSettings(text);
  EXPECT_TRUE(back.Key.starts_with("dpapi:")) << text;
  EXPECT_EQ(settings::unprotect(back.Key), key);

  // Cleared: no member at all.
  s.Key.clear();
  ASSERT_TRUE(settings::saveSettings(s));
  EXPECT_EQ(readTestFile(shell::settingsPath()), "{\n  \"accepted\": true\n}");

  // Protection failing again: the plain form is left out, the rest is written.
  TempHome broken;
  blockDataFolder(broken);
  s.Key = "plain:" + base::base64::encode(key);
  s.Model = "m";
  ASSERT_TRUE(settings::saveSettings(s));
  EXPECT_EQ(readTestFile(shell::settingsPath()), "{\n  \"accepted\": true,\n  \"model\": \"m\"\n}");
}

TEST(SaveSettings, AnOlderCopyNeverReplacesANewerOne) {
  TempHome home;
  uint64_t older = settings::saveTicket();
  uint64_t newer = settings::saveTicket();
  ASSERT_TRUE(settings::saveSettings(shell::Settings{true, "", "newer", ""}, newer));
  // Skipped, yet reported as a success, because its ticket is below the one last written.
  ASSERT_TRUE(settings::saveSettings(shell::Settings{false, "", "older", ""}, older));
  EXPECT_EQ(shell::parseSettings(readTestFile(shell::settingsPath())).Model, "newer");
}

TEST(SaveSettings, SimultaneousSavesNeverMix) {
  TempHome home;
  std::vector<std::thread> threads;
  std::vector<shell::Settings> records;
  for (int i = 0; i < 8; i++) {
    // Options run from 2000 to 16000 letters, with a different letter per record, so a mixture of
    // two saves would match none of them.
    records.push_back(shell::Settings{i % 2 == 0, "", "model-" + std::to_string(i),
                                      "[\"" + std::string(2000 * (i + 1), 'a' + i) + "\"]"});
  }
  for (int round = 0; round < 10; round++) {
    // The threads refer to elements of `records`, which must not grow while they run.
    for (const auto& r : records)
      threads.emplace_back([&r] { EXPECT_TRUE(settings::saveSettings(r)); });
    for (auto& t : threads) t.join();
    threads.clear();
    shell::Settings back = shell::parseSettings(readTestFile(shell::settingsPath()));
    bool matches = false;
    // Tickets are taken inside the threads, so any record may win a round; model, acceptance and
    // options must all come from the same one.
    for (const auto& r : records) {
      matches |= back.Model == r.Model && back.Accepted == r.Accepted &&
                 nlohmann::json::parse(back.Options) == nlohmann::json::parse(r.Options);
    }
    EXPECT_TRUE(matches) << "round " << round << ": " << back.Model;
  }
}

TEST(SaveSettings, UnwritableFolderGivesTheWriteError) {
  TempHome home;
  // The failure to make the folder is ignored by `saveSettings`; the error checked below is that
  // of the file write.
  writeTestFile(home / ".config/Lyrafon", "not a folder");
  auto s = settings::saveSettings(shell::Settings{true, "", "", ""});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "Not a directory");
}

/*
 * Calls the settings endpoints on a TestServer and checks the reply, the settings in memory and
 * the settings file. The helpers reach `app.settings` only under `app.mu`, the lock the endpoints
 * take too. `restart` loads the file over the record in memory, so checks of memory come before it
 * and checks of what was saved come after it. Keys are compared through settings::appKey, because
 * the record holds a key in its stored form and not in the clear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "settings/settings.h"
#include "shell/folders.h"
#include "support/test_server.h"

namespace {

constexpr const char* kOldKey = "AIza-old-key";

// The settings in memory before each call of the table.
void startFrom(TestServer& s) {
  // Protected before the lock is taken, as the endpoint does it. The record goes to memory alone,
  // so a settings file found after a refused call means that the call saved something.
  std::string stored = settings::protect(kOldKey);
  std::lock_guard lock(s.app.mu);
  s.app.settings = shell::Settings{false, stored, "old-model", R"({"a":1})"};
}

// Reads the settings file again, as a restart would.
void restart(TestServer& s) {
  // The loaded record replaces the whole one in memory, so a change that never reached the file is
  // lost here.
  shell::Settings loaded = shell::loadSettings();
  std::lock_guard lock(s.app.mu);
  s.app.settings = loaded;
}

shell::Settings current(TestServer& s) {
  std::lock_guard lock(s.app.mu);
  return s.app.settings;
}

// A JSON object of exactly `size` bytes: {"model":"m","pad":"xxx…"}.
std::string objectOfSize(size_t size) {
  // The head is 20 bytes and the tail 2, so a size of 4096 gets 4074 letters of padding. A size
  // under 22 would wrap the unsigned subtraction round to a huge count.
  std::string head = R"({"model":"m","pad":")";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

}  // namespace

TEST(SettingsEndpoints, Table) {
  // Tells a limit in bytes from one in letters: 80 bytes is not below kModelLimit, so this model
  // is ignored although it has just 40 letters.
  const std::string heb40 = [] {
    std::string s;
    for (int i = 0; i < 40; i++) s += "\xd7\x90";  // 40 letters, 80 bytes
    return s;
  }();
  // The defaults repeat the record made by startFrom, so a row that stops after its reply expects
  // no change. The row `{}` has to name an empty model, because a missing model is stored as
  // empty, while a missing key leaves the old one.
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
    std::string reply;  // for 400 only its beginning
    // The record afterwards (for 400: unchanged, not listed).
    bool accepted = false;
    std::string key = kOldKey;
    std::string model = "old-model";
    std::string options = R"({"a":1})";
  } cases[] = {
      {"accept", "/api/accept", "{}", 200, "true\n", true},
      {"accept reads no body", "/api/accept", "not json", 200, "true\n", true},

      {"empty object keeps the key, clears the model", "/api/settings", "{}", 200,
       "{\"hasKey\":true}\n", false, kOldKey, ""},
      {"new key, trimmed of Unicode space", "/api/settings",
       "{\"key\":\"\\u3000\\u00a0 AIza-new\\t\\n\",\"model\":\"old-model\"}", 200,
       "{\"hasKey\":true}\n", false, "AIza-new"},
      {"key of white space only", "/api/settings",
       "{\"key\":\" \\t\\u2003\\u00a0\",\"model\":\"m2\"}", 200, "{\"hasKey\":true}\n", false,
       kOldKey, "m2"},
      {"null key", "/api/settings", R"({"key":null,"model":"m2"})", 200, "{\"hasKey\":true}\n",
       false, kOldKey, "m2"},
      {"key and clearKey: cleared", "/api/settings",
       R"({"key":"AIza-new","clearKey":true,"model":"old-model"})", 200, "{\"hasKey\":false}\n",
       false, ""},
      {"clearKey false", "/api/settings", R"({"clearKey":false,"model":"old-model"})", 200,
       "{\"hasKey\":true}\n", false},
      {"model of 79 bytes", "/api/settings", R"({"model":")" + std::string(79, 'm') + "\"}", 200,
       "{\"hasKey\":true}\n", false, kOldKey, std::string(79, 'm')},
      {"model of 80 bytes ignored", "/api/settings", R"({"model":")" + std::string(80, 'm') + "\"}",
       200, "{\"hasKey\":true}\n"},
      {"model of 40 letters, 80 bytes, ignored", "/api/settings", R"({"model":")" + heb40 + "\"}",
       200, "{\"hasKey\":true}\n"},
      {"model not trimmed", "/api/settings", R"({"model":" m "})", 200, "{\"hasKey\":true}\n",
       false, kOldKey, " m "},
      {"unknown members and trailing text ignored", "/api/settings",
       R"({"model":"m2","other":{"x":[1]}} trailing)", 200, "{\"hasKey\":true}\n", false, kOldKey,
       "m2"},
      {"settings object ending at byte 4096", "/api/settings", objectOfSize(4096) + "   ", 200,
       "{\"hasKey\":true}\n", false, kOldKey, "m"},
      {"settings object ending at byte 4097", "/api/settings", objectOfSize(4097), 400,
       "request body too large"},
      {"clearKey as text", "/api/settings", R"({"clearKey":"yes"})", 400, "invalid JSON"},
      {"key as number", "/api/settings", R"({"key":5})", 400, "invalid JSON"},
      {"model as null is empty", "/api/settings", R"({"model":null})", 200, "{\"hasKey\":true}\n",
       false, kOldKey, ""},
      {"model as boolean", "/api/settings", R"({"model":true})", 400, "invalid JSON"},
      {"settings array", "/api/settings", "[]", 400, "invalid JSON"},
      {"settings empty body", "/api/settings", "", 400, "invalid JSON"},
      {"settings not JSON", "/api/settings", "{model:1}", 400, "invalid JSON"},

      {"options array, raw text kept", "/api/options", R"(  [1, "two", {"3": null}]  x)", 200,
       "true\n", false, kOldKey, "old-model", R"([1, "two", {"3": null}])"},
      {"options text", "/api/options", R"("just text")", 200, "true\n", false, kOldKey, "old-model",
       R"("just text")"},
      {"options number", "/api/options", "12.5", 200, "true\n", false, kOldKey, "old-model",
       "12.5"},
      {"options null", "/api/options", "null", 200, "true\n", false, kOldKey, "old-model", "null"},
      {"options false", "/api/options", "false", 200, "true\n", false, kOldKey, "old-model",
       "false"},
      {"options ending at byte 65536", "/api/options",
       std::string(65533, ' ') + "[1]" + std::string(100, ' '), 200, "true\n", false, kOldKey,
       "old-model", "[1]"},
      {"options ending after byte 65536", "/api/options", std::string(65534, ' ') + "[1]", 400,
       "request body too large"},
      {"options number running past the limit", "/api/options", std::string(65535, ' ') + "12", 400,
       "request body too large"},
      {"options empty body", "/api/options", "", 400, "invalid JSON"},
      {"options cut short", "/api/options", R"({"a":)", 400, "invalid JSON"},
      {"options number too large", "/api/options", "1e999", 400, "invalid JSON"},
  };
  for (const auto& c : cases) {
    // A new server for each row, because a settings file written by an earlier row would fail the
    // check that a refused call left none.
    TestServer s;
    startFrom(s);
    shell::Settings before = current(s);
    HttpResult r = s.api(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    shell::Settings after = current(s);
    if (c.status != 200) {
      EXPECT_TRUE(r.body.starts_with(c.reply)) << c.what << ": " << r.body;
      // These calls fail before commit runs, so the stored text of the key must be the same, not
      // just the key it opens to.
      EXPECT_EQ(after.Key, before.Key) << c.what;
      EXPECT_EQ(after.Model, before.Model) << c.what;
      EXPECT_EQ(after.Options, before.Options) << c.what;
      EXPECT_FALSE(std::filesystem::exists(shell::settingsPath())) << c.what;
      continue;
    }
    EXPECT_EQ(r.body, c.reply) << c.what;
    EXPECT_EQ(after.Accepted, c.accepted) << c.what;
    EXPECT_EQ(settings::appKey(s.app), c.key) << c.what;
    EXPECT_EQ(after.Model, c.model) << c.what;
    EXPECT_EQ(after.Options, c.options) << c.what;
    // The file holds what memory holds, and never the key in the clear.
    std::string file = readTestFile(shell::settingsPath());
    // From here on the record in memory is what the file gave back.
    restart(s);
    shell::Settings loaded = current(s);
    EXPECT_EQ(loaded.Accepted, c.accepted) << c.what;
    EXPECT_EQ(settings::appKey(s.app), c.key) << c.what;
    EXPECT_EQ(loaded.Model, c.model) << c.what;
    // Compared as parsed JSON, unlike the exact text in memory above, because the file may space
    // the options differently.
    EXPECT_EQ(nlohmann::json::parse(loaded.Options), nlohmann::json::parse(c.options)) << c.what;
    // An empty key is skipped because find("") gives 0, which would fail both checks. The base64
    // form is searched for as well, since a key stored behind `plain:` is merely encoded and a
    // search for the clear text would miss it.
    if (!c.key.empty()) {
      EXPECT_EQ(file.find(c.key), std::string::npos) << c.what;
      EXPECT_EQ(file.find(base::base64::encode(c.key)), std::string::npos) << c.what;
    }
  }
}

// Stores through two endpoints and reads back through a third. The second store must leave the
// options of the first alone, and neither may set Accepted.
TEST(SettingsEndpoints, StateShowsWhatWasStored) {
  TestServer s;
  ASSERT_EQ(s.api("/api/options", R"([3, {"b": "<x>"}])").status, 200);
  ASSERT_EQ(s.api("/api/settings", R"({"key":"AIza-k","model":"gemini-x"})").status, 200);
  auto state = nlohmann::json::parse(s.api("/api/state").body);
  EXPECT_EQ(state["options"], nlohmann::json::parse(R"([3, {"b": "<x>"}])"));
  EXPECT_EQ(state["hasKey"], true);
  EXPECT_EQ(state["model"], "gemini-x");
  EXPECT_EQ(state["accepted"], false);
}

TEST(SettingsEndpoints, AcceptingAgainWritesTheFileAgain) {
  TestServer s;
  ASSERT_EQ(s.api("/api/accept").status, 200);
  // With the file gone, only a new write can bring it back. Accepted is already true, so this
  // shows that commit saves even when nothing changes.
  std::filesystem::remove(shell::settingsPath());
  EXPECT_EQ(s.api("/api/accept").body, "true\n");
  EXPECT_EQ(readTestFile(shell::settingsPath()), "{\n  \"accepted\": true\n}");
}

TEST(SettingsEndpoints, UnwritableSettingsFolderAnswers400AndKeepsTheChange) {
  TestServer s;
  // A file where the settings folder belongs: no one, not even root, can
  // write the settings file under it.
  std::string folder = s.home / ".config/Lyrafon";
  writeTestFile(folder, "in the way");
  struct Call {
    std::string path, body;
  } calls[] = {
      {"/api/accept", "{}"},
      {"/api/options", R"({"lang":"en"})"},
      {"/api/settings", R"({"key":"AIza-unsaved","model":"gemini-kept"})"},
  };
  for (const auto& c : calls) {
    HttpResult r = s.api(c.path, c.body);
    // commit changes memory before it writes and does not undo the change when the write fails, so
    // the three changes add up for the checks below.
    EXPECT_EQ(r.status, 400) << c.path;
    EXPECT_EQ(r.body, "Not a directory\n") << c.path;
  }
  shell::Settings mem = current(s);
  EXPECT_TRUE(mem.Accepted);
  EXPECT_EQ(mem.Options, R"({"lang":"en"})");
  EXPECT_EQ(mem.Model, "gemini-kept");
  EXPECT_EQ(settings::appKey(s.app), "AIza-unsaved");

  // The next successful save writes every change kept in memory.
  std::filesystem::remove(folder);
  // The model is sent again because a request without one would clear it. The accepted flag, the
  // options and the key are not in this request and reach the file because commit saves the whole
  // record.
  ASSERT_EQ(s.api("/api/settings", R"({"model":"gemini-kept"})").status, 200);
  restart(s);
  mem = current(s);
  EXPECT_TRUE(mem.Accepted);
  EXPECT_EQ(mem.Options, R"({"lang":"en"})");
  EXPECT_EQ(settings::appKey(s.app), "AIza-unsaved");
}

TEST(SettingsEndpoints, PlainKeyFromTheFileIsProtectedAtTheNextSave) {
  TestServer s;
  const std::string key = "AIza-was-plain";
  writeTestFile(shell::settingsPath(),
                R"({"accepted":true,"key":"plain:)" + base::base64::encode(key) + "\"}");
  restart(s);
  EXPECT_EQ(settings::appKey(s.app), key);
  // The request carries no key, yet the whole record is saved, so the key has to be protected on
  // its way to the file.
  ASSERT_EQ(s.api("/api/options", "{}").status, 200);
  std::string file = readTestFile(shell::settingsPath());
  EXPECT_EQ(file.find(key), std::string::npos);
  EXPECT_EQ(file.find(base::base64::encode(key)), std::string::npos);
  EXPECT_TRUE(shell::parseSettings(file).Key.starts_with("dpapi:")) << file;
  restart(s);
  EXPECT_EQ(settings::appKey(s.app), key);
}

TEST(SettingsEndpoints, FileCarriedToAnotherAccountKeepsHasKeyButNoKey) {
  std::string file;
  {
    // The block ends this server before the next one starts, and `file` carries the text across.
    TestServer mine;
    ASSERT_EQ(mine.api("/api/settings", R"({"key":"AIza-mine","model":"gemini-x"})").status, 200);
    file = readTestFile(shell::settingsPath());
  }
  TestServer theirs;
  writeTestFile(shell::settingsPath(), file);
  restart(theirs);
  auto state = nlohmann::json::parse(theirs.api("/api/state").body);
  // The stored key is present, so hasKey is true, but it cannot be opened here and appKey gives an
  // empty string.
  EXPECT_EQ(state["hasKey"], true);
  EXPECT_EQ(state["model"], "gemini-x");
  EXPECT_EQ(settings::appKey(theirs.app), "");
  // A key given here works here.
  ASSERT_EQ(theirs.api("/api/settings", R"({"key":"AIza-theirs","model":"gemini-x"})").status, 200);
  EXPECT_EQ(settings::appKey(theirs.app), "AIza-theirs");
}

TEST(SettingsEndpoints, FailedProtectionServesTheRunButStaysOffTheDisk) {
  TestServer s;
  // A plain file in place of the data folder makes protection fail. The settings folder lies
  // elsewhere, so the save itself still succeeds.
  writeTestFile(s.home / ".local/share/Lyrafon", "no data folder");
  HttpResult r = s.api("/api/settings", R"({"key":"AIza-run-only","model":"m"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"hasKey\":true}\n");
  EXPECT_EQ(settings::appKey(s.app), "AIza-run-only");
  // The key is left out of the file while memory still has it, so it would not outlast a restart.
  EXPECT_EQ(readTestFile(shell::settingsPath()),
            "{\n  \"accepted\": false,\n  \"model\": \"m\"\n}");
}

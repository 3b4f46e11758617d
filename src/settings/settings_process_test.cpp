// The real program keeps the consent, the key and the model across a restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "settings/settings.h"
#include "shell/folders.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

namespace {

constexpr int kPort = 47826;


HttpResult call(const std::string& token, const std::string& path, const std::string& body) {
  HttpRequest r;
  r.target = path;
  r.body = body;
  r.headers = {{"X-Token", token}};
  return httpSend(kPort, r);
}

}  // namespace

TEST(SettingsProgram, RestartKeepsConsentKeyAndModel) {
  TempHome home;  // also this process's HOME, so the test can read the key file
  auto env = programEnv(home.path(), home / "bin", home / "opened", home / "opened-default");
  const std::string key = "AIzaSy-process-test-key";
  {
    ASSERT_TRUE(claimPort(kPort));
    ChildProcess first(LYRAFON_BIN, {}, env);
    ASSERT_TRUE(waitForListener(first, kPort, 5s));
    std::string token = pageToken(kPort);
    ASSERT_EQ(token.size(), 48u);
    EXPECT_EQ(call(token, "/api/accept", "{}").body, "true\n");
    EXPECT_EQ(
        call(token, "/api/settings", R"({"key":"  )" + key + R"(  ","model":"gemini-kept"})").body,
        "{\"hasKey\":true}\n");
    // No orderly end: what was answered must already be on the disk.
    first.kill(SIGKILL);
    first.waitFor(5s);
  }
  std::string file = readTestFile(shell::settingsPath());
  EXPECT_EQ(file.find(key), std::string::npos);
  EXPECT_EQ(file.find(base::base64::encode(key)), std::string::npos);

  ASSERT_TRUE(claimPort(kPort));
  ChildProcess second(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(second, kPort, 5s));
  std::string token = pageToken(kPort);
  auto state = nlohmann::json::parse(call(token, "/api/state", "{}").body);
  EXPECT_EQ(state["accepted"], true);
  EXPECT_EQ(state["hasKey"], true);
  EXPECT_EQ(state["model"], "gemini-kept");
  // A save by the restarted program keeps the key as it found it, and the key
  // file the program made unwraps it for this user.
  EXPECT_EQ(call(token, "/api/options", "[1]").status, 200);
  shell::Settings saved = shell::parseSettings(readTestFile(shell::settingsPath()));
  EXPECT_EQ(settings::unprotect(saved.Key), key);
  EXPECT_EQ(saved.Model, "gemini-kept");
  EXPECT_TRUE(saved.Accepted);
  second.kill(SIGKILL);
  second.waitFor(5s);
}

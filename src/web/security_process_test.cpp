// The refusals of the local server, checked against the real program on its
// fixed port: foreign Host headers and wrong tokens on every route, without
// any effect on the user's files, and no CORS header in any answer.
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "shell/ids.h"
#include "store/project.h"
#include "support/child_process.h"
#include "support/route_matrix.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

TEST(LocalProgram, RefusesForeignHostsAndWrongTokensOnEveryRoute) {
  constexpr int kPort = 47826;
  TempHome home;
  auto env = programEnv(home.path(), home / "bin", home / "window", home / "opened");
  env["TRANSCRIBE_MOCK"] = "1";
  env["GOOGLE_GEMINI_BASE_URL"] = "http://127.0.0.1:1";
  store::Project p;
  p.ID = shell::newID();
  p.Title = "song";
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  p.Lines = {{1, 2, "a line", ""}};
  ASSERT_TRUE(p.save());
  writeTestFile(p.path(), "ID3 media");

  ASSERT_TRUE(claimPort(kPort));
  ChildProcess program(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(program, kPort, 10s));
  std::string token = pageToken(kPort);
  ASSERT_EQ(token.size(), 48u);
  // Let the start settle (the window's stand-in writes its record).
  for (int i = 0; i < 100 && !std::filesystem::exists(home / "window"); i++) {
    std::this_thread::sleep_for(20ms);
  }
  auto before = treeSnapshot(home.path());

  for (const RouteCase& route : everyRoute(token, p.ID)) {
    for (const std::string& host : foreignHosts(kPort)) {
      HttpRequest r = route.req;
      r.host = host;
      r.noHost = host.empty();
      HttpResult res = httpSend(kPort, r);
      EXPECT_TRUE(isForbidden(res)) << route.path << " Host: " << host << " -> " << res.status;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
    if (route.access == RouteCase::Access::kNone) continue;
    for (const TokenCase& c : wrongTokens(token)) {
      HttpResult res = httpSend(kPort, withToken(route, c.values, p.ID));
      EXPECT_TRUE(isForbidden(res)) << route.path << " " << c.what << " -> " << res.status;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
    EXPECT_TRUE(isForbidden(httpSend(kPort, tokenElsewhere(route, token, p.ID)))) << route.path;
  }
  // A mock transcription, had one started, would change the song within two seconds.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(treeSnapshot(home.path()), before);

  // With the page's own Host and token every route answers (none with 403).
  for (const std::string& host : ownHosts(kPort)) {
    for (const RouteCase& route : everyRoute(token, p.ID)) {
      HttpRequest r = route.req;
      r.host = host;
      HttpResult res = httpSend(kPort, r);
      EXPECT_NE(res.status, 403) << route.path << " Host: " << host;
      EXPECT_NE(res.status, 0) << route.path;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
  }
  EXPECT_TRUE(program.running());
}

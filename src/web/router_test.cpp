/*
 * Checks routing, page filling, the state answer and connection handling. Apart from the fill
 * test, which calls the function directly on a bare App, each test starts its own TestServer and
 * sends it real requests. Tests that need a particular state write it into the server's App under
 * its mutex before asking. The last two tests write raw bytes to the socket, because they depend
 * on unfinished headers or on two requests sharing one connection.
 */
#include "web/router.h"

#include <future>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/assets.h"
#include "platform/system.h"
#include "support/test_server.h"

namespace {

HttpRequest apiRequest(const std::string& path, const std::string& token,
                       const std::string& method = "POST") {
  HttpRequest r;
  r.method = method;
  r.target = path;
  r.body = "{}";
  // An empty token leaves the header out altogether, which is how the table below makes requests
  // without a token.
  if (!token.empty()) r.headers = {{"X-Token", token}};
  return r;
}

}  // namespace

// The order of the checks and the paths. Every route against every wrong
// token and foreign Host is security_test.cpp's, on the shared route matrix.
TEST(Envelope, TokenMethodAndPathTable) {
  TestServer s;
  // A reference into the running server's App, so the requests carry the token it really checks.
  const std::string& t = s.app.token;
  struct Case {
    const char* what;
    HttpRequest req;
    int status;
    std::string body;
  } cases[] = {
      {"GET with token", apiRequest("/api/state", t, "GET"), 405, "method\n"},
      {"GET without token: the token first", apiRequest("/api/state", "", "GET"), 403,
       "forbidden\n"},
      {"unknown api path", apiRequest("/api/nothing", t), 404, "404 page not found\n"},
      {"unknown path", apiRequest("/favicon.ico", "", "GET"), 404, "404 page not found\n"},
      {"path with a trailing slash", apiRequest("/api/state/", t), 404, "404 page not found\n"},
      {"ping", apiRequest("/api/ping", t), 200, "true\n"},
  };
  for (auto& c : cases) {
    HttpResult r = s.send(c.req);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body, c.body) << c.what;
    // The 200 case is left out, since these two headers are expected of the plain-text error
    // answers.
    if (c.status != 200) {
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.what;
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.what;
    }
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "") << c.what;
  }
}

// The two files are fetched without a token, and their bodies must equal the embedded bytes
// exactly. The same request sent again as POST must give 405.
TEST(PageLibrary, ServedAsCompiledInForGetOnly) {
  TestServer s;
  for (auto [target, type, bytes] :
       {std::tuple{"/lib/mediabunny.js", "text/javascript; charset=utf-8", assets::mediaLibrary},
        std::tuple{"/lib/mediabunny.LICENSE.txt", "text/plain; charset=utf-8",
                   assets::mediaLibraryLicence}}) {
    HttpRequest r;
    r.method = "GET";
    r.target = target;
    HttpResult res = s.send(r);
    EXPECT_EQ(res.status, 200) << target;
    EXPECT_EQ(res.header("Content-Type"), type);
    EXPECT_EQ(res.body, std::string(bytes));
    r.method = "POST";
    EXPECT_EQ(s.send(r).status, 405) << target;
  }
  // The comparisons above would also hold for empty or swapped assets, so a phrase expected in
  // each file is looked for as well.
  EXPECT_NE(std::string(assets::mediaLibraryLicence).find("Mozilla Public License"),
            std::string::npos);
  EXPECT_NE(std::string(assets::mediaLibrary).find("export"), std::string::npos);
}

TEST(MainPage, ServedForAnyMethodFilledAndUncached) {
  TestServer s;
  for (const char* method : {"GET", "POST"}) {
    HttpRequest r;
    r.method = method;
    r.target = "/";
    HttpResult res = s.send(r);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res.header("Cache-Control"), "no-store");
    EXPECT_EQ(res.header("X-Frame-Options"), "SAMEORIGIN");
    // The page must carry the run's token, because its API calls are refused without it.
    EXPECT_NE(res.body.find(s.app.token), std::string::npos);
    for (const char* p : {"__TOKEN__", "__EMBLEM__", "__LOGO__", "__CREDITJSON__", "__TITLE__",
                          "__VERSION__", "__SYSTEM__", "__SERVER__"}) {
      EXPECT_EQ(res.body.find(p), std::string::npos) << p;
    }
  }
}

TEST(Fill, ReplacesEveryPlaceholderButLeavesTheSongOnes) {
  shell::App app;
  app.token = std::string(48, 'c');
  std::string filled = web::fill(app, assets::printPage);
  // The song placeholders must survive this step: `fill` does not know them, and the template
  // still needs them.
  EXPECT_NE(filled.find("__SONG__"), std::string::npos);
  EXPECT_NE(filled.find("__TRANS__"), std::string::npos);
  EXPECT_EQ(filled.find("__CREDITJSON__"), std::string::npos);
  EXPECT_EQ(web::fill(app, "__SYSTEM__"), platform::systemName());
  // The token stands twice to show that a second occurrence is replaced too.
  EXPECT_EQ(web::fill(app, "__TITLE__ __VERSION__ __TOKEN__ __TOKEN__"),
            "Lyrafon 1.0.0 " + app.token + " " + app.token);
  // The expected text includes the outer quotes and the escaped inner ones, while the Hebrew
  // letters stay unescaped.
  EXPECT_EQ(web::fill(app, "__CREDITJSON__"),
            "\"התמלול נעשה בתוכנה החינמית של \\\"Tavrinel\\\" \u00b7 tavrinel.com\"");
  EXPECT_TRUE(web::fill(app, "__EMBLEM__").starts_with("data:image/png;base64,iVBORw0KGgo"));
  EXPECT_TRUE(web::fill(app, "__LOGO__").starts_with("data:image/webp;base64,UklGR"));

  // The page's constants: one JSON object made from the C++ definitions.
  auto server = nlohmann::json::parse(web::fill(app, "__SERVER__"));
  EXPECT_EQ(server["version"], "1.0.0");
  // 600 MiB, that is 600 * 1024 * 1024 bytes; the import limit below is 2 MiB.
  EXPECT_EQ(server["maxMedia"], 629145600);
  EXPECT_EQ(server["maxImport"], 2097152);
  EXPECT_EQ(server["maxTitle"], 120);
  EXPECT_EQ(server["maxText"], 400);
  EXPECT_EQ(server["media"].size(), 17u);
  EXPECT_EQ(server["media"][0], ".mp3");
  EXPECT_EQ(server["stages"], nlohmann::json::parse(R"(["uploading","processing","transcribing","done"])"));
  // Compared as parsed JSON, so the order of the keys does not matter here, unlike the order of
  // the stages in the array above.
  EXPECT_EQ(server["exports"], nlohmann::json::parse(R"({"srt":"","srt-he":"trans","vtt":"",
      "vtt-he":"trans","lrc":"","elrc":"words","ass":"","txt":"","docx":"","pdf":""})"));
  // The pages the page may open are the ones the open route lets through.
  EXPECT_EQ(server["keyPage"], "https://aistudio.google.com/app/apikey");
  EXPECT_EQ(server["terms"], "https://ai.google.dev/gemini-api/terms");
}

TEST(State, FreshStartExactBytes) {
  TestServer s;
  HttpResult r = s.api("/api/state");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // The whole body is compared, so key order, the nulls for absent job and options, and the final
  // newline are all fixed. The model is empty until one is chosen, and the default is reported
  // separately.
  EXPECT_EQ(r.body, "{\"accepted\":false,\"defaultModel\":\"gemini-3.8-flash\",\"folder\":\"" +
                        s.home.path() +
                        "/Documents/תמלולים\",\"hasKey\":false,\"job\":null,\"model\":\"\","
                        "\"options\":null}\n");
}

TEST(State, ShowsSettingsAndJob) {
  TestServer s;
  {
    // The server runs on other threads, so the state is changed under its mutex. The enclosing
    // block releases the lock before the request is sent, so that the test does not hold up the
    // thread that answers.
    std::lock_guard lock(s.app.mu);
    s.app.settings.Key = "dpapi:c29tZXRoaW5n";  // a form that no longer unwraps still counts
    // Options hold JSON text, which must appear in the answer as an array and not as a quoted
    // string.
    s.app.settings.Options = R"([1,"a"])";
    s.app.job =
        std::make_shared<shell::Job>(shell::Job{"0123456789abcdef", "error", "שגיאה", 1700000000});
  }
  HttpResult r = s.api("/api/state");
  EXPECT_NE(r.body.find(R"("hasKey":true)"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(R"("options":[1,"a"])"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(
                R"("job":{"id":"0123456789abcdef","stage":"error","error":"שגיאה","start":1700000000})"),
            std::string::npos)
      << r.body;
}

TEST(Server, SlowHeadersAreCutOffWhileOthersAreServed) {
  TestServer s;
  // A client that never finishes its headers is closed after the read-header time-out.
  std::string got;
  std::promise<void> connected;
  std::thread slow([&] {
    // The text stops after the Host value, without the blank line that ends the headers, so the
    // server keeps waiting for more.
    got = rawExchange(s.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()),
                      8000, [&] { connected.set_value(); });
  });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the whole program.
  EXPECT_EQ(connected.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(s.api("/api/ping").status, 200);  // not held up by the slow one
  auto start = std::chrono::steady_clock::now();
  // `got` is written by the other thread and may be read only after this join.
  slow.join();
  auto waited = std::chrono::steady_clock::now() - start;
  // The server closes the connection without sending any answer.
  EXPECT_EQ(got, "");
  EXPECT_LT(waited, std::chrono::milliseconds(7500));
}

TEST(Server, KeepAliveServesSeveralRequestsOnOneConnection) {
  TestServer s;
  std::string host = "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
  // Content-Length matches the two bytes of "{}", which tells the server where the first request
  // ends and the second begins.
  std::string req = "POST /api/ping HTTP/1.1\r\n" + host + "X-Token: " + s.app.token +
                    "\r\nContent-Length: 2\r\n\r\n{}";
  // Both requests go out in one piece, so the second is sent without waiting for the first answer.
  std::string got = rawExchange(s.port(), req + req, 500);
  size_t first = got.find("HTTP/1.1 200");
  // ASSERT is needed because `npos + 1` wraps to 0, and the search below would then start over
  // from the beginning.
  ASSERT_NE(first, std::string::npos) << got;
  EXPECT_NE(got.find("HTTP/1.1 200", first + 1), std::string::npos) << got;
}

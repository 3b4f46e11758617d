// What the local server refuses, route by route: requests naming another
// host (a page of another site that resolved its name to the loopback
// address), and requests without the run's token. A refused request changes
// nothing: no file or folder in the home, no setting, no job, no heartbeat.
// No answer ever carries a CORS header.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/child_process.h"
#include "support/raw_connection.h"
#include "support/route_matrix.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A server over a home holding one song, with a stand-in opener on PATH and
// Gemini pointed at a closed port, so that no route reaches outside.
struct World {
  TestServer s;
  ScopedEnv path{"PATH", s.home / "bin:" + platform::envVar("PATH")};
  ScopedEnv gemini{"GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:1"};
  ScopedEnv mock{"TRANSCRIBE_MOCK", ""};
  std::string id;

  World() {
    writeLoggingScript(s.home / "bin/xdg-open", s.home / "opened");
    store::Project p;
    p.ID = id = shell::newID();
    p.Title = "song";
    p.File = "song.mp3";
    p.Mime = "audio/mp3";
    p.Created = 1700000000;
    p.Lines = {{1, 2, "a line", ""}};
    EXPECT_TRUE(p.save());
    writeTestFile(p.path(), "ID3 media");
  }

  struct State {
    std::map<std::string, std::string> files;
    shell::App::Clock::time_point ping;
    shell::Settings settings;
    bool job;
  };
  State state() {
    State st{treeSnapshot(s.home.path()), {}, {}, false};
    std::lock_guard lock(s.app.mu);
    st.ping = s.app.ping;
    st.settings = s.app.settings;
    st.job = s.app.job != nullptr;
    return st;
  }
  // Nothing changed since `before`, also in what a started process might do
  // a moment later.
  void expectUnchanged(const State& before) {
    std::this_thread::sleep_for(300ms);
    State now = state();
    EXPECT_EQ(now.files, before.files);
    EXPECT_EQ(now.ping, before.ping) << "the heartbeat moved";
    EXPECT_EQ(now.settings.Accepted, before.settings.Accepted);
    EXPECT_EQ(now.settings.Key, before.settings.Key);
    EXPECT_EQ(now.settings.Model, before.settings.Model);
    EXPECT_EQ(now.settings.Options, before.settings.Options);
    EXPECT_FALSE(now.job) << "a job was started";
  }
  // Waits for a job that an accepted request started, which must not outlive
  // the server.
  void waitForJob() {
    for (int i = 0; i < 1000; i++) {
      {
        std::lock_guard lock(s.app.mu);
        if (!s.app.job || s.app.job->Stage == "done" || s.app.job->Stage == "error") return;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the job did not end";
  }
};

}  // namespace

TEST(LocalServer, ForeignHostsAreRefusedOnEveryRouteWithoutEffect) {
  World w;
  auto before = w.state();
  for (const RouteCase& route : everyRoute(w.s.app.token, w.id)) {
    for (const std::string& host : foreignHosts(w.s.port())) {
      HttpRequest r = route.req;
      r.host = host;
      r.noHost = host.empty();
      HttpResult res = w.s.send(r);
      EXPECT_TRUE(isForbidden(res)) << route.path << " Host: " << host << " -> " << res.status;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
  }
  w.expectUnchanged(before);

  // The page's own names pass on every route.
  for (const std::string& host : ownHosts(w.s.port())) {
    for (const RouteCase& route : everyRoute(w.s.app.token, w.id)) {
      HttpRequest r = route.req;
      r.host = host;
      HttpResult res = w.s.send(r);
      EXPECT_NE(res.status, 403) << route.path << " Host: " << host << ": " << res.body;
      EXPECT_NE(res.status, 0) << route.path;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
  }
  w.waitForJob();
}

TEST(LocalServer, EveryGuardedRouteRefusesAWrongTokenWithoutEffect) {
  World w;
  const std::string& t = w.s.app.token;
  auto before = w.state();
  for (const RouteCase& route : everyRoute(t, w.id)) {
    if (route.access == RouteCase::Access::kNone) continue;
    for (const TokenCase& c : wrongTokens(t)) {
      HttpResult res = w.s.send(withToken(route, c.values, w.id));
      EXPECT_TRUE(isForbidden(res)) << route.path << " " << c.what << " -> " << res.status;
      EXPECT_EQ(corsHeaders(res), "") << route.path;
    }
    HttpResult elsewhere = w.s.send(tokenElsewhere(route, t, w.id));
    EXPECT_TRUE(isForbidden(elsewhere))
        << route.path << " token in the other place -> " << elsewhere.status << " " << elsewhere.body;
  }
  w.expectUnchanged(before);
}

TEST(LocalServer, PreflightsGetNoCorsAnswer) {
  World w;
  auto before = w.state();
  for (const RouteCase& route : everyRoute(w.s.app.token, w.id)) {
    HttpRequest r;
    r.method = "OPTIONS";
    r.target = route.access == RouteCase::Access::kQuery ? route.path + "?id=" + w.id
                                                         : route.req.target;
    r.headers = {{"Origin", "https://evil.example"},
                 {"Access-Control-Request-Method", "POST"},
                 {"Access-Control-Request-Headers", "x-token, content-type"}};
    HttpResult res = w.s.send(r);
    EXPECT_EQ(corsHeaders(res), "") << route.path;
    if (route.access != RouteCase::Access::kNone) {
      EXPECT_TRUE(isForbidden(res)) << route.path << " -> " << res.status;
    }
  }
  w.expectUnchanged(before);
}

namespace {

// A client that sends its request's headers one byte every `gap` and never
// finishes them. Gives how long the server kept the connection open.
std::chrono::milliseconds trickle(int port, std::chrono::milliseconds gap,
                                  std::chrono::milliseconds giveUp) {
  auto start = std::chrono::steady_clock::now();
  RawConnection conn(port);
  if (!conn.ok()) return {};
  int fd = conn.fd();
  std::string head = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nX-Padding: " + std::string(400, 'x');
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  for (size_t i = 0; elapsed() < giveUp; i++) {
    if (send(fd, head.data() + i % head.size(), 1, MSG_NOSIGNAL) != 1) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(gap.count())) > 0) {
      char c;
      if (recv(fd, &c, 1, 0) <= 0) break;  // closed by the server
    }
  }
  return elapsed();
}

}  // namespace

// The read-header time-out bounds the whole head, not the gap between
// bytes: a client that keeps trickling is cut off after five seconds, and
// the others are served meanwhile.
TEST(LocalServer, TricklingHeadersAreCutOffAtTheTimeOutWhileOthersAreServed) {
  TestServer s;
  std::vector<std::thread> slow;
  std::vector<std::chrono::milliseconds> held(3);
  for (size_t i = 0; i < held.size(); i++) {
    slow.emplace_back([&, i] { held[i] = trickle(s.port(), 200ms, 15s); });
  }
  // Every call made meanwhile is answered, however slowly the machine serves it.
  int tried = 0, served = 0;
  auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    tried++;
    served += s.api("/api/ping").status == 200;
    std::this_thread::sleep_for(100ms);
  }
  for (auto& t : slow) t.join();
  EXPECT_EQ(served, tried);
  for (auto h : held) {
    EXPECT_GE(h, 4500ms);
    EXPECT_LT(h, 8000ms);
  }
}

// Identifiers that are not 8 to 40 characters of 0-9 and a-f never reach the
// file system, through any route that takes one: each is refused as unknown,
// even where a file of that name exists (an upper-case decoy folder, or the
// real song that a cut-off or re-joined path would reach), and nothing changes.
TEST(LocalServer, MalformedIdentifiersNeverReachTheDisk) {
  World w;
  std::string upper = w.id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == w.id) upper = "ABCDEF0123456789";
  store::Project decoy;
  decoy.ID = w.id;
  decoy.Title = "decoy";
  writeTestFile(shell::projectsDir() + "/" + upper + "/project.json", store::projectJSON(decoy, 2));
  writeTestFile(shell::projectsDir() + "/../outside/project.json", store::projectJSON(decoy, 2));
  const std::vector<std::string> bad = {
      upper, w.id + std::string(1, '\0'), w.id + "/", "./" + w.id, w.id + "/../" + w.id,
      "../outside", "..", std::string(41, 'a'), "abcdef0", "", w.id + " ", "%2e%2e",
  };
  auto before = w.state();
  for (const std::string& id : bad) {
    nlohmann::json body = {{"id", id}, {"kind", "srt"}, {"title", "changed"}, {"lang", "he"}};
    for (const char* route : {"/api/project", "/api/project/save", "/api/project/delete",
                              "/api/print", "/api/export", "/api/transcribe"}) {
      HttpResult r = w.s.api(route, body.dump());
      EXPECT_EQ(r.status, 400) << route << " " << id;
      EXPECT_EQ(r.body, "not found\n") << route << " " << id;
    }
    for (const char* page : {"/print", "/media"}) {
      HttpRequest r;
      r.method = "GET";
      r.target = std::string(page) + "?k=" + w.s.app.token + "&id=" + base::url::queryEscape(id);
      EXPECT_EQ(w.s.send(r).status, 404) << page << " " << id;
    }
  }
  // "%2e%2e" in the query is "..".
  HttpRequest dots;
  dots.method = "GET";
  dots.target = "/media?k=" + w.s.app.token + "&id=%2e%2e%2foutside";
  EXPECT_EQ(w.s.send(dots).status, 404);
  before.ping = w.state().ping;  // accepted calls: the heartbeat moves, nothing else
  w.expectUnchanged(before);
}

// "/api/open" judges the path by its text alone. A link that the user put
// into their own export folder is opened as that entry (the desktop opener
// follows it, as it would from the file manager): placing it there already
// takes the user's own access. A path that goes through a linked subfolder is
// a path in a subfolder, and refused; so is one that a NUL would cut short of
// its ".." parts.
TEST(LocalServer, OpenJudgesPathsByTheirTextAndLinksDoNotWiden) {
  World w;
  std::string out = shell::outputDir();
  writeTestFile(w.s.home / "secret/key.txt", "secret");
  fs::create_directories(out);
  fs::create_directory_symlink(w.s.home / "secret", out + "/linked");
  fs::create_symlink(w.s.home / "secret/key.txt", out + "/link.txt");
  struct Case {
    std::string path;
    std::string opened;  // empty: refused
  } cases[] = {
      {out + "/link.txt", out + "/link.txt"},
      {out + "/linked", out + "/linked"},
      {out + "/linked/key.txt", ""},
      {out + "/linked/../../secret/key.txt", ""},
      {out + std::string("/x\0/../../secret/key.txt", 24), ""},
  };
  // Every opening so far, in order; after a refused case the folder itself
  // is opened, which an opener the case had started would have come before.
  std::string openings;
  for (const Case& c : cases) {
    HttpResult r = w.s.api("/api/open", nlohmann::json{{"path", c.path}}.dump());
    if (c.opened.empty()) {
      EXPECT_EQ(r.body, "forbidden\n") << c.path;
      ASSERT_EQ(w.s.api("/api/open").status, 200);
      openings += out + "\n";
      std::string got = awaitLog(w.s.home / "opened", openings);
      EXPECT_EQ(got, openings) << c.path << " was opened";
      openings = got;  // each case judged on its own
      continue;
    }
    EXPECT_EQ(r.status, 200) << c.path;
    openings += c.opened + "\n";
    std::string got = awaitLog(w.s.home / "opened", openings);
    EXPECT_EQ(got, openings) << c.path;
    openings = got;
  }
}

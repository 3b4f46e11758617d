// The real program killed with SIGKILL at random moments while songs are
// saved, songs uploaded and settings changed, a few hundred times over. After
// every kill each project.json and the settings file read back as a whole
// record: the last one the program acknowledged, or the one it was writing.
// No song it acknowledged ever disappears from the list.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "shell/settings_record.h"
#include "store/project.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 47826;

// What a song's record may hold: its title names the save, and so does every line.
struct Version {
  std::string title;
  int lines = 0;
};

nlohmann::json saveBody(const std::string& id, const Version& v) {
  nlohmann::json lines = nlohmann::json::array();
  for (int i = 0; i < v.lines; i++) {
    lines.push_back({{"start", i * 1.5}, {"end", i * 1.5 + 1}, {"text", v.title + " #" + std::to_string(i)}});
  }
  return {{"id", id}, {"title", v.title}, {"lines", lines}};
}

bool matches(const store::Project& p, const Version& v) {
  if (p.Title != v.title || static_cast<int>(p.Lines.size()) != v.lines) return false;
  for (int i = 0; i < v.lines; i++) {
    if (p.Lines[i].Text != v.title + " #" + std::to_string(i)) return false;
  }
  return true;
}

// The settings the driver has asked for, in order.
struct SettingsVersion {
  std::string options, model;
};

struct Song {
  Version acked;
  std::optional<Version> inFlight;
};

class Driver {
 public:
  explicit Driver(const std::string& home) : home_(home) {}

  std::map<std::string, Song> songs;            // acknowledged uploads
  std::vector<SettingsVersion> settings{{"", ""}};  // acknowledged, oldest first
  std::optional<SettingsVersion> settingsInFlight;
  std::atomic<int> counter{0};

  std::string token;

  HttpResult post(const std::string& path, const std::string& body,
                  std::vector<std::pair<std::string, std::string>> extra = {}) {
    return postWithToken(kPort, token, path, body, std::move(extra));
  }

  // Saves songs one after another until `stop`.
  void saveSongs(std::atomic<bool>& stop, std::mt19937 rng) {
    while (!stop && !songs.empty()) {
      auto it = songs.begin();
      std::advance(it, rng() % songs.size());
      Version v{"v" + std::to_string(++counter), static_cast<int>(rng() % 300)};
      {
        std::lock_guard lock(mu_);
        it->second.inFlight = v;
      }
      HttpResult r = post("/api/project/save", saveBody(it->first, v).dump());
      std::lock_guard lock(mu_);
      if (r.status == 200) it->second.acked = v;
      if (r.status != 0) it->second.inFlight.reset();
      if (r.status == 0) return;  // the program is gone: this save stays in flight
    }
  }

  // Changes the settings one after another until `stop`.
  void changeSettings(std::atomic<bool>& stop) {
    while (!stop) {
      SettingsVersion next = settings.back();
      int n = ++counter;
      bool options = n % 2;
      if (options) {
        next.options = "{\"n\":" + std::to_string(n) + "}";
      } else {
        next.model = "m" + std::to_string(n);
      }
      settingsInFlight = next;
      HttpResult r = options ? post("/api/options", next.options)
                             : post("/api/settings", "{\"model\":\"" + next.model + "\"}");
      if (r.status == 200) settings.push_back(next);
      if (r.status != 0) settingsInFlight.reset();
      if (r.status == 0) return;
    }
  }

  // Uploads a new song now and then; an acknowledged one joins `songs`.
  void upload(std::mt19937& rng) {
    std::string body(1000 + rng() % 200000, 'm');
    HttpResult r = post("/api/upload", body, {{"X-Name", "song.mp3"}});
    if (r.status != 200) return;
    std::lock_guard lock(mu_);
    songs[nlohmann::json::parse(r.body)["id"]] = Song{{"song", 0}, std::nullopt};
  }

  // After a kill: every acknowledged song is listed and on disk as its last
  // acknowledged version or the one in flight; the settings file likewise.
  void verify(const std::string& listing, int kill) {
    std::set<std::string> listed;
    auto list = nlohmann::json::parse(listing, nullptr, false);
    if (list.is_array()) {
      for (const auto& p : list) listed.insert(p.value("id", ""));
    }
    for (auto& [id, song] : songs) {
      EXPECT_TRUE(listed.count(id)) << "kill " << kill << ": song " << id << " disappeared";
      auto p = store::loadProject(id);
      ASSERT_TRUE(p) << "kill " << kill << ": " << id << ": " << p.error().message;
      bool ok = matches(*p, song.acked) || (song.inFlight && matches(*p, *song.inFlight));
      EXPECT_TRUE(ok) << "kill " << kill << ": " << id << " holds \"" << p->Title << "\" with "
                      << p->Lines.size() << " lines; acknowledged \"" << song.acked.title << "\"";
      if (ok && song.inFlight && matches(*p, *song.inFlight)) song.acked = *song.inFlight;
      song.inFlight.reset();
    }
    shell::Settings s =
        shell::parseSettings(readTestFile(home_ + "/.config/Lyrafon/settings.json"));
    auto is = [&](const SettingsVersion& v) {
      return s.Options == v.options && s.Model == v.model;
    };
    bool ok = is(settings.back()) || (settingsInFlight && is(*settingsInFlight));
    EXPECT_TRUE(ok) << "kill " << kill << ": settings hold options " << s.Options << " model "
                    << s.Model << "; acknowledged " << settings.back().options << " "
                    << settings.back().model;
    if (ok && settingsInFlight && is(*settingsInFlight)) settings.push_back(*settingsInFlight);
    settingsInFlight.reset();
  }

 private:
  std::string home_;
  std::mutex mu_;
};

}  // namespace

TEST(CrashSafety, KilledAtRandomMomentsLosesNothingAcknowledged) {
  TempHome home;
  auto env = programEnv(home.path(), home / "bin", home / "window", home / "opened");
  const std::string kills = platform::envVar("LYRAFON_KILLS");
  // Fewer kills in the quick run (LYRAFON_QUICK), all of them in the full one.
  const int total = !kills.empty()                         ? std::atoi(kills.c_str())
                    : !platform::envVar("LYRAFON_QUICK").empty() ? 40
                                                                 : 200;
  std::mt19937 rng(12345);
  Driver d(home.path());
  int survived = 0, saves = 0;
  for (int kill = 1; kill <= total; kill++) {
    ASSERT_TRUE(claimPort(kPort));
    ChildProcess program(LYRAFON_BIN, {}, env);
    ASSERT_TRUE(waitForListener(program, kPort, 10s)) << "kill " << kill;
    d.token = pageToken(kPort);
    ASSERT_FALSE(d.token.empty());
    if (kill > 1) d.verify(d.post("/api/projects", "{}").body, kill - 1);
    if (::testing::Test::HasFailure()) break;
    if (kill > 1) survived++;
    if (d.songs.size() < 3 || rng() % 8 == 0) d.upload(rng);

    std::atomic<bool> stop{false};
    int before = d.counter;
    std::thread songs([&, seed = rng()] { d.saveSongs(stop, std::mt19937(seed)); });
    std::thread settings([&] { d.changeSettings(stop); });
    // The moment of the kill: often within the first milliseconds of work,
    // sometimes well into it.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4 == 0 ? rng() % 2000 : rng() % 250000));
    program.kill(SIGKILL);
    program.waitFor(10s);
    stop = true;
    songs.join();
    settings.join();
    saves += d.counter - before;
  }
  // The state after the last kill.
  {
    ASSERT_TRUE(claimPort(kPort));
    ChildProcess program(LYRAFON_BIN, {}, env);
    ASSERT_TRUE(waitForListener(program, kPort, 10s));
    d.token = pageToken(kPort);
    d.verify(d.post("/api/projects", "{}").body, total);
    if (!::testing::Test::HasFailure()) survived++;
  }
  std::cout << "kills survived: " << survived << " of " << total << ", with " << saves
            << " saves and settings changes sent, " << d.songs.size() << " songs\n";
  EXPECT_EQ(survived, total);
}

TEST(CrashSafety, UploadCutOffByAKillIsSweptAtTheNextStart) {
  TempHome home;
  auto env = programEnv(home.path(), home / "bin", home / "window", home / "opened");
  const fs::path projects = home / ".local/share/Lyrafon/projects";
  Driver d(home.path());
  std::mt19937 rng(7);
  std::optional<fs::path> partial;
  {
    ASSERT_TRUE(claimPort(kPort));
    ChildProcess program(LYRAFON_BIN, {}, env);
    ASSERT_TRUE(waitForListener(program, kPort, 10s));
    d.token = pageToken(kPort);
    d.upload(rng);
    ASSERT_EQ(d.songs.size(), 1u);
    // Half of a long upload, then the program is killed while it waits for the rest.
    RawConnection conn(kPort);
    ASSERT_TRUE(conn.ok());
    std::string request = "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(kPort) + "\r\nX-Token: " + d.token +
                          "\r\nX-Name: cut.mp3\r\nContent-Length: 10000000\r\n\r\n" +
                          std::string(300000, 'm');
    EXPECT_TRUE(conn.send(request));
    for (int i = 0; i < 500 && !partial; i++) {
      for (const auto& e : fs::directory_iterator(projects)) {
        fs::path media = e.path() / "song.mp3";
        if (!fs::exists(e.path() / "project.json") && fs::exists(media) &&
            fs::file_size(media) > 0) {
          partial = e.path();
        }
      }
      if (!partial) std::this_thread::sleep_for(10ms);
    }
    program.kill(SIGKILL);
    program.waitFor(10s);
    // Reset, not closed: the port is free again at once, with no connection
    // of the killed program waiting out its time.
    linger reset{1, 0};
    setsockopt(conn.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  ASSERT_TRUE(partial) << "the upload never reached the disk";
  ASSERT_TRUE(fs::exists(*partial / "song.mp3"));

  ASSERT_TRUE(claimPort(kPort));
  ChildProcess program(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(program, kPort, 10s));
  d.token = pageToken(kPort);
  EXPECT_FALSE(fs::exists(*partial));
  d.verify(d.post("/api/projects", "{}").body, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(projects), fs::directory_iterator{}), 1);
}

// Many requests at the same moment: saves of one song from several clients,
// saves of other songs, listings, loads, exports, settings changes and a
// mock transcription running beside them. Every record read at any moment is
// whole (its title and its lines come from the same save), no song is ever
// missing from the list, and every export gets a file of its own. Run under
// the thread sanitizer as well, which reports any data race.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"
#include "shell/folders.h"
#include "shell/settings_record.h"
#include "store/project.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A version of a song's title and lines that can be recognised as a whole:
// every line names the version its title names.
nlohmann::json version(const std::string& tag, int lines) {
  nlohmann::json arr = nlohmann::json::array();
  for (int i = 0; i < lines; i++) {
    arr.push_back({{"start", i * 2.5}, {"end", i * 2.5 + 2}, {"text", tag + " line " + std::to_string(i)}});
  }
  return {{"title", tag}, {"lines", arr}};
}

// The reply's JSON, or a discarded value when it is not JSON (an error text).
nlohmann::json parse(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

// Whether a record's lines all belong to the version its title names.
bool whole(const nlohmann::json& p) {
  if (!p.is_object() || !p["title"].is_string()) return false;
  std::string tag = p["title"];
  for (const auto& l : p["lines"]) {
    if (!l["text"].get<std::string>().starts_with(tag + " line ")) return false;
  }
  return true;
}

}  // namespace

TEST(Concurrency, SavesListingsExportsAndATranscriptionAtOnce) {
  ScopedEnv mock("TRANSCRIBE_MOCK", "1");  // before any thread reads it
  {
    TestServer s;
    // Eight songs through the real upload.
    std::vector<std::string> ids;
    for (int i = 0; i < 8; i++) {
      HttpRequest r;
      r.target = "/api/upload";
      r.body = "media " + std::to_string(i);
      r.headers = {{"X-Token", s.app.token}, {"X-Name", "song" + std::to_string(i) + ".mp3"}};
      HttpResult res = s.send(r);
      ASSERT_EQ(res.status, 200) << res.body;
      ids.push_back(nlohmann::json::parse(res.body)["id"]);
    }
    const std::string shared = ids[0], exported = ids[1], transcribed = ids[2];
    {
      auto v = version("start", 3);
      v["id"] = exported;
      ASSERT_EQ(s.api("/api/project/save", v.dump()).status, 200);
    }

    std::atomic<int> saves{0}, lists{0}, loads{0}, exports{0}, settings{0}, polls{0};
    std::atomic<bool> failed{false};
    std::mutex pathsMu;
    std::set<std::string> exportPaths;
    std::vector<std::thread> threads;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok && !failed.exchange(true)) ADD_FAILURE() << what;
    };

    // Six clients saving the same song, and one client per other song.
    for (int t = 0; t < 6; t++) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 15; i++) {
          auto v = version("c" + std::to_string(t) + "v" + std::to_string(i), 1 + (t * 7 + i) % 40);
          v["id"] = shared;
          check(s.api("/api/project/save", v.dump()).status == 200, "a save of the shared song");
          saves++;
        }
      });
    }
    for (int k = 3; k < 8; k++) {
      threads.emplace_back([&, k] {
        for (int i = 0; i < 15; i++) {
          auto v = version("s" + std::to_string(k) + "v" + std::to_string(i), 1 + i % 9);
          v["id"] = ids[k];
          check(s.api("/api/project/save", v.dump()).status == 200, "a save of another song");
          saves++;
        }
      });
    }
    // Listings and loads while the saves run.
    for (int t = 0; t < 2; t++) {
      threads.emplace_back([&] {
        for (int i = 0; i < 40; i++) {
          HttpResult r = s.api("/api/projects");
          std::set<std::string> listed;
          auto list = parse(r.body);
          if (list.is_array()) {
            for (const auto& p : list) listed.insert(p.value("id", ""));
          }
          check(r.status == 200 && listed == std::set<std::string>(ids.begin(), ids.end()),
                "every song in every listing: " + r.body.substr(0, 300));
          lists++;
          HttpResult one = s.api("/api/project", "{\"id\":\"" + shared + "\"}");
          check(one.status == 200 && whole(parse(one.body)),
                "a whole record: " + one.body.substr(0, 300));
          loads++;
        }
      });
    }
    // Exports of one song, each of which must get a file of its own.
    for (int t = 0; t < 3; t++) {
      threads.emplace_back([&, t] {
        const char* kinds[] = {"srt", "txt", "docx", "lrc"};
        for (int i = 0; i < 8; i++) {
          HttpResult r = s.api("/api/export", "{\"id\":\"" + exported + "\",\"kind\":\"" +
                                                  kinds[(t + i) % 4] + "\"}");
          check(r.status == 200, "an export: " + r.body);
          if (r.status == 200) {
            std::lock_guard lock(pathsMu);
            check(exportPaths.insert(parse(r.body)["path"].get<std::string>()).second,
                  "two exports were given one file");
          }
          exports++;
        }
      });
    }
    // Settings changes from two clients.
    for (int t = 0; t < 2; t++) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 15; i++) {
          std::string n = std::to_string(t * 100 + i);
          check(s.api("/api/options", "{\"n\":" + n + "}").status == 200, "options");
          check(s.api("/api/settings", "{\"model\":\"m" + n + "\"}").status == 200, "settings");
          settings += 2;
        }
      });
    }
    // A mock transcription of a song beside it all, followed through the state.
    threads.emplace_back([&] {
      HttpResult r = s.api("/api/transcribe", "{\"id\":\"" + transcribed + "\",\"lang\":\"he\"}");
      check(r.status == 200, "the transcription starts: " + r.body);
      for (int i = 0; i < 500; i++) {
        auto st = parse(s.api("/api/state").body);
        polls++;
        if (st["job"].is_object() && st["job"]["stage"] == "done") return;
        check(st["job"]["stage"] != "error", "the transcription failed");
        std::this_thread::sleep_for(20ms);
      }
      check(false, "the transcription did not finish");
    });
    for (auto& t : threads) t.join();
    std::cout << "concurrent operations: " << saves << " saves, " << lists << " listings, " << loads
              << " loads, " << exports << " exports, " << settings << " settings changes, "
              << polls << " state polls beside one transcription\n";

    // Afterwards: every record whole, none left half-saved, the transcribed
    // song holds the mock's lines, the settings file holds the settings.
    for (const std::string& id : ids) {
      auto p = store::loadProject(id);
      ASSERT_TRUE(p) << id;
      EXPECT_FALSE(fs::exists(p->dir() + "/project.json.tmp")) << id;
      if (id == transcribed) {
        EXPECT_EQ(p->Lines.size(), 6u);
        EXPECT_EQ(p->Lang, "he");
      } else if (id != exported && !p->Lines.empty()) {
        EXPECT_TRUE(whole(nlohmann::json::parse(store::projectJSON(*p, 0))))
            << store::projectJSON(*p, 0);
      }
    }
    shell::Settings file = shell::parseSettings(readTestFile(shell::settingsPath()));
    std::lock_guard lock(s.app.mu);
    EXPECT_EQ(file.Options, s.app.settings.Options);
    EXPECT_EQ(file.Model, s.app.settings.Model);
  }
}

// Requests that change one song at the same moment, through the real server:
// a removal against saves and waveform writes, and saves of different members
// from two views. Round after round, a removed song never comes back, not
// even in part, and no save loses what another just stored. Run under the
// thread sanitizer as well.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/folders.h"
#include "store/project.h"
#include "support/test_server.h"

namespace fs = std::filesystem;

namespace {

const std::string kTrue = "true\n", kGone = "השיר לא נמצא\n";

// A song with a media file, made as an upload makes it.
std::string newSong() {
  auto p = store::createProject(
      "song", ".mp3", "audio/mp3", [](platform::OutFile& f) -> std::expected<uint64_t, base::Error> {
        if (auto s = f.write("ID3x"); !s) return std::unexpected(s.error());
        return 4;
      });
  EXPECT_TRUE(p) << p.error().message;
  return p ? p->ID : "";
}

// One bucket of a waveform, as the page stores it.
std::string peaks() { return std::string("LYPK\x01\x00\x0a\x00\x01\x00\x00\x00\x00\x00", 14); }

nlohmann::json lines(int n) {
  nlohmann::json arr = nlohmann::json::array();
  for (int i = 0; i < n; i++) arr.push_back({{"start", i}, {"end", i + 0.5}, {"text", "l"}});
  return arr;
}

// Runs each of `tasks` on its own thread, all let go at once.
void atOnce(std::vector<std::function<void()>> tasks) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (auto& task : tasks) {
    threads.emplace_back([&, task] {
      ready++;
      while (ready < static_cast<int>(tasks.size())) std::this_thread::yield();
      task();
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace

TEST(Concurrency, RemovalAgainstSavesAndWaveformWritesIsAllOrNothing) {
  TestServer s;
  for (int round = 0; round < 300 && !HasFailure(); round++) {
    std::string id = newSong();
    ASSERT_FALSE(id.empty());
    std::string save = nlohmann::json{{"id", id}, {"title", "t"}, {"lines", lines(3)}}.dump();
    std::string removed, saved, waved;
    atOnce({
        [&] { removed = s.api("/api/project/delete", R"({"id":")" + id + "\"}").body; },
        [&] { saved = s.api("/api/project/save", save).body; },
        [&] { waved = s.api("/api/peaks?id=" + id, peaks()).body; },
    });
    EXPECT_EQ(removed, kTrue) << "round " << round;
    EXPECT_TRUE(saved == kTrue || saved == kGone) << "round " << round << ": " << saved;
    EXPECT_TRUE(waved == kTrue || waved == kGone) << "round " << round << ": " << waved;
    EXPECT_FALSE(fs::exists(shell::projectsDir() + "/" + id)) << "round " << round;
    EXPECT_EQ(s.api("/api/project", R"({"id":")" + id + "\"}").body, kGone);
  }
  EXPECT_EQ(s.api("/api/projects").body, "null\n");
  // Every removal finished: nothing of the songs is left anywhere.
  fs::path removals = fs::path(shell::dataDir()) / "removing";
  EXPECT_TRUE(!fs::exists(removals) || fs::is_empty(removals));
}

TEST(Concurrency, SavesOfDifferentMembersFromTwoViewsBothLast) {
  TestServer s;
  std::string id = newSong();
  ASSERT_FALSE(id.empty());
  for (int round = 1; round <= 200 && !HasFailure(); round++) {
    std::string title = "title " + std::to_string(round);
    int count = round % 7 + 1;
    atOnce({
        [&] {
          EXPECT_EQ(s.api("/api/project/save", nlohmann::json{{"id", id}, {"title", title}}.dump())
                        .body,
                    kTrue);
        },
        [&] {
          EXPECT_EQ(
              s.api("/api/project/save", nlohmann::json{{"id", id}, {"lines", lines(count)}}.dump())
                  .body,
              kTrue);
        },
    });
    auto p = store::loadProject(id);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->Title, title) << "round " << round;
    EXPECT_EQ(p->Lines.size(), static_cast<size_t>(count)) << "round " << round;
  }
}

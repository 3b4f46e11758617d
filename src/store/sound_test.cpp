// Storing a song's sound while other requests go on with the song.
#include "store/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/song_folder.h"
#include "support/sound_wav.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;

namespace {

store::Project storedSong() {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "song";
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  EXPECT_TRUE(p.save().has_value());
  return p;
}

// Serves `body` a kilobyte at a time, calling `midway` once half of it is read.
store::ByteReader slowBody(const std::string& body, std::function<void()> midway) {
  auto at = std::make_shared<size_t>(0);
  return [body, at, midway](char* buf, size_t n) mutable -> std::expected<size_t, base::Error> {
    if (*at >= body.size() / 2 && midway) {
      midway();
      midway = nullptr;
    }
    size_t k = std::min({n, size_t{1024}, body.size() - *at});
    std::memcpy(buf, body.data() + *at, k);
    *at += k;
    return k;
  };
}

bool arrivalsEmpty() {
  return !fs::exists(store::arrivalsFolder()) || fs::is_empty(store::arrivalsFolder());
}

}  // namespace

// While the body arrives, the song is not locked: other changes and a
// removal go through at once. A song removed meanwhile gets no sound and is
// not made again, and what arrived is removed.
TEST(SoundStore, TheSongStaysFreeWhileItsSoundArrives) {
  TempHome home;
  std::string wav = soundWav(16000);
  struct Case {
    const char* what;
    bool remove;
  } cases[] = {{"renamed meanwhile", false}, {"removed meanwhile", true}};
  for (const Case& c : cases) {
    store::Project p = storedSong();
    bool changed = false;
    auto r = store::saveSound(p.ID, slowBody(wav, [&] {
      // On a thread of its own, left behind should it wait for the lock.
      auto done = std::make_shared<std::promise<bool>>();
      std::future<bool> other = done->get_future();
      std::thread([done, id = p.ID, remove = c.remove] {
        base::Status s = remove ? store::removeProject(id)
                                : store::updateProject(id, [](store::Project& q) -> base::Status {
                                    q.Title = "renamed";
                                    return {};
                                  });
        done->set_value(s.has_value());
      }).detach();
      if (other.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << c.what << ": the song stayed locked while its sound arrived";
        return;
      }
      changed = other.get();
    }));
    EXPECT_TRUE(changed) << c.what;
    EXPECT_TRUE(arrivalsEmpty()) << c.what;
    if (c.remove) {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message, "השיר לא נמצא") << c.what;
      EXPECT_FALSE(fs::exists(store::songFolder(p.ID))) << c.what;
    } else {
      ASSERT_TRUE(r.has_value()) << c.what;
      auto stored = store::loadProject(p.ID);
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->Title, "renamed");
      EXPECT_EQ(stored->Sound, static_cast<int64_t>(wav.size()));
      EXPECT_EQ(fs::file_size(store::songFile(p.ID, store::kSoundFile)), wav.size());
    }
  }
}

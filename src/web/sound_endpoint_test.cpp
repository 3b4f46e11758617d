// The song's sound through the real server: stored whole or not at all, gone
// with its song, and sent to the fake Gemini (through the real client) in
// place of the media wherever it is the smaller, or for a video.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "platform/files.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/sound.h"
#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/sound_wav.h"
#include "support/temp_home.h"
#include "support/test_server.h"

namespace fs = std::filesystem;
using Kind = FakeGemini::Kind;

namespace {

// Writes the media and the record straight to the disk, with Size equal to the bytes written. A
// failed save is reported with EXPECT_TRUE, since gtest's ASSERT macros cannot be used in a
// function that returns a value.
store::Project makeSong(const std::string& ext, const std::string& mime, size_t bytes) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "song";
  p.File = "song" + ext;
  p.Mime = mime;
  p.Size = static_cast<int64_t>(bytes);
  p.Created = 1700000000;
  std::string media(bytes, '\0');
  for (size_t i = 0; i < bytes; i++) media[i] = static_cast<char>(i % 251);
  writeTestFile(p.path(), media);
  EXPECT_TRUE(p.save().has_value());
  return p;
}

// Builds the request by hand, with the id in the query and the WAV bytes as the body, so it has to
// set the token header itself.
HttpResult postSound(TestServer& s, const std::string& id, const std::string& body) {
  HttpRequest r;
  r.target = "/api/sound?id=" + id;
  r.body = body;
  r.headers = {{"X-Token", s.app.token}};
  return s.send(r);
}

std::string folderOf(const std::string& id) { return shell::projectsDir() + "/" + id; }

shell::Job finishedJob(shell::App& app) {
  // 1000 rounds of 20 ms give the job at least 20 seconds. The lock is released before each sleep
  // so that others can take it. Call this after the request that starts the job, since a finished
  // job still in `app.job` is returned at once.
  for (int i = 0; i < 1000; i++) {
    {
      std::lock_guard lock(app.mu);
      if (app.job && !app.job->running()) return *app.job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the job did not end";
  return {};
}

// Starts a transcription of `id` (with `original` when asked), waits for its
// end and gives the reply's "sent".
nlohmann::json transcribe(TestServer& s, const std::string& id, bool original = false) {
  nlohmann::json body = {{"id", id}, {"lang", "en"}};
  if (original) body["original"] = true;
  auto r = s.api("/api/transcribe", body.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  shell::Job done = finishedJob(s.app);
  EXPECT_EQ(done.Stage, "done") << done.Error;
  // The job has ended by now, so the caller can look at the fake's requests without waiting. A
  // reply without "sent" gives a JSON null.
  return nlohmann::json::parse(r.body).value("sent", nlohmann::json());
}

// The media part of a generateContent body the fake received.
nlohmann::json mediaPart(const FakeRequest& gen) {
  return nlohmann::json::parse(gen.body).at("contents").at(0).at("parts").at(0);
}

// Members are built in this order and destroyed in reverse, so the fake is there before the server
// starts and until after it has gone.
struct Gemini {
  ScopedEnv mock{"TRANSCRIBE_MOCK", nullptr};
  FakeGemini fake;
  TestServer s;
  Gemini() {
    std::lock_guard lock(s.app.mu);
    s.app.settings.Key = "plain:" + base::base64::encode("key");
  }
};

}  // namespace

TEST(SoundEndpoint, StoredWholeAndGoneWithTheSong) {
  TestServer s;
  store::Project p = makeSong(".mp4", "video/mp4", 1000);
  std::string wav = soundWav(16000);
  auto r = postSound(s, p.ID, wav);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(*platform::readFile(folderOf(p.ID) + "/sound.wav"), wav);
  EXPECT_FALSE(fs::exists(folderOf(p.ID) + "/sound.wav.tmp"));
  auto stored = nlohmann::json::parse(s.api("/api/project", "{\"id\":\"" + p.ID + "\"}").body);
  EXPECT_EQ(stored.at("sound"), wav.size());

  // A second sound replaces the first.
  std::string shorter = soundWav(8);
  // 8 samples replace 16000, so writing over the old file without cutting it would leave the old
  // tail behind.
  ASSERT_EQ(postSound(s, p.ID, shorter).status, 200);
  EXPECT_EQ(*platform::readFile(folderOf(p.ID) + "/sound.wav"), shorter);

  ASSERT_EQ(s.api("/api/project/delete", "{\"id\":\"" + p.ID + "\"}").status, 200);
  EXPECT_FALSE(fs::exists(folderOf(p.ID)));
  // A sound that arrives after the removal must not bring the folder back.
  EXPECT_EQ(postSound(s, p.ID, wav).body, "השיר לא נמצא\n");
  EXPECT_FALSE(fs::exists(folderOf(p.ID)));
}

TEST(SoundEndpoint, BadBodiesAreRefusedWithNothingWritten) {
  TestServer s;
  store::Project p = makeSong(".mp3", "audio/mpeg", 1000);
  std::string kept = soundWav(100);
  ASSERT_EQ(postSound(s, p.ID, kept).status, 200);
  // Kept with the good sound above, so that the checks after the loop show that no refused body
  // changed either.
  std::string record = *platform::readFile(folderOf(p.ID) + "/project.json");

  const std::string format(store::kSoundFormat), length(store::kSoundLength),
      bad(store::kBadSound);
  std::string notRiff = soundWav(10);
  notRiff[0] = 'X';
  std::string riffSize = soundWav(10);
  riffSize[4]++;
  // The fifth argument of soundWav is the data length the header declares. 100 mono samples of 16
  // bits make 200 bytes, so 202 claims too many, 198 too few, and 199 cannot be whole samples. The
  // row over the limit declares 700 MiB but sends no samples, so the declared length alone must
  // get it refused.
  struct Case {
    const char* what;
    std::string id, body, error;
  } cases[] = {
      {"44.1 kHz", p.ID, soundWav(100, 44100), format},
      {"stereo", p.ID, soundWav(100, 16000, 2), format},
      {"8 bits", p.ID, soundWav(100, 16000, 1, 8), format},
      {"32 bits", p.ID, soundWav(100, 16000, 1, 32), format},
      {"data shorter than declared", p.ID, soundWav(100, 16000, 1, 16, 202), length},
      {"data longer than declared", p.ID, soundWav(100, 16000, 1, 16, 198), length},
      {"no samples", p.ID, soundWav(0), length},
      {"odd data length", p.ID, soundWav(100, 16000, 1, 16, 199), length},
      {"RIFF size disagrees", p.ID, riffSize, length},
      {"header cut short", p.ID, soundWav(10).substr(0, 30), bad},
      {"empty", p.ID, "", bad},
      {"not a WAV", p.ID, notRiff, bad},
      {"over the limit", p.ID, soundWav(0, 16000, 1, 16, 700u << 20), std::string(store::kSoundTooLarge)},
      {"no such song", "0123456789abcdef", soundWav(10), "השיר לא נמצא"},
      {"bad id", "../x", soundWav(10), "not found"},
  };
  for (const Case& c : cases) {
    auto r = postSound(s, c.id, c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.body, c.error + "\n") << c.what;
  }
  EXPECT_EQ(*platform::readFile(folderOf(p.ID) + "/sound.wav"), kept);
  EXPECT_FALSE(fs::exists(folderOf(p.ID) + "/sound.wav.tmp"));
  EXPECT_EQ(*platform::readFile(folderOf(p.ID) + "/project.json"), record);
  EXPECT_FALSE(fs::exists(folderOf("0123456789abcdef")));
}

TEST(SoundSending, AVideoSendsItsSoundUnlessTheOriginalIsAskedFor) {
  Gemini g;
  store::Project p = makeSong(".mp4", "video/mp4", 200000);
  std::string wav = soundWav(32000);
  ASSERT_EQ(postSound(g.s, p.ID, wav).status, 200);

  nlohmann::json sent = transcribe(g.s, p.ID);
  EXPECT_EQ(sent, nlohmann::json({{"sound", true}, {"size", wav.size()}, {"media", 200000}}));
  // The fake keeps the requests it received, so back() picks the one made by the latest
  // transcription.
  auto part = mediaPart(g.fake.requests(Kind::kGenerate).back()).at("inline_data");
  EXPECT_EQ(part.at("mime_type"), "audio/wav");
  EXPECT_EQ(base::base64::decode(part.at("data").get<std::string>()), wav);

  sent = transcribe(g.s, p.ID, true);
  EXPECT_EQ(sent.at("sound"), false);
  part = mediaPart(g.fake.requests(Kind::kGenerate).back()).at("inline_data");
  EXPECT_EQ(part.at("mime_type"), "video/mp4");
  EXPECT_EQ(base::base64::decode(part.at("data").get<std::string>())->size(), 200000u);
  // Both the sound and the original went inline, so no resumable upload was started.
  EXPECT_TRUE(g.fake.requests(Kind::kStart).empty());
}

TEST(SoundSending, AnAudioSongSendsWhicheverIsSmaller) {
  Gemini g;
  store::Project small = makeSong(".mp3", "audio/mpeg", 5000);
  // 16000 samples of 16 bits take 32000 bytes before the header: more than the 5000 of this song,
  // so its media is sent, but less than the 100000 of the next one.
  ASSERT_EQ(postSound(g.s, small.ID, soundWav(16000)).status, 200);
  EXPECT_EQ(transcribe(g.s, small.ID).at("sound"), false);
  auto part = mediaPart(g.fake.requests(Kind::kGenerate).back()).at("inline_data");
  EXPECT_EQ(part.at("mime_type"), "audio/mpeg");

  store::Project large = makeSong(".flac", "audio/flac", 100000);
  std::string wav = soundWav(16000);
  ASSERT_EQ(postSound(g.s, large.ID, wav).status, 200);
  EXPECT_EQ(transcribe(g.s, large.ID).at("sound"), true);
  part = mediaPart(g.fake.requests(Kind::kGenerate).back()).at("inline_data");
  EXPECT_EQ(part.at("mime_type"), "audio/wav");

  // A sound file that is not the one the record names is not sent.
  writeTestFile(folderOf(large.ID) + "/sound.wav", wav.substr(0, 1000));
  // The record still gives the full size, over 32000 bytes, while the file now has 1000. The
  // transcription must still finish, with the media sent instead.
  EXPECT_EQ(transcribe(g.s, large.ID).at("sound"), false);
}

TEST(SoundSending, ALargeSoundGoesThroughTheResumableUpload) {
  Gemini g;
  // The media is far smaller than the sound, so this also shows that a video sends its sound even
  // when that is the larger.
  store::Project p = makeSong(".mov", "video/quicktime", 1000);
  std::string wav = soundWav(15u << 19);  // 15 MiB of samples
  ASSERT_EQ(postSound(g.s, p.ID, wav).status, 200);
  EXPECT_EQ(transcribe(g.s, p.ID).at("sound"), true);
  auto start = g.fake.requests(Kind::kStart);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].header("X-Goog-Upload-Header-Content-Type"), "audio/wav");
  EXPECT_EQ(start[0].header("X-Goog-Upload-Header-Content-Length"), std::to_string(wav.size()));
  EXPECT_TRUE(g.fake.uploaded() == wav);
  // The request names the uploaded file through file_data, where the smaller sounds above were
  // carried in inline_data.
  auto part = mediaPart(g.fake.requests(Kind::kGenerate).back()).at("file_data");
  EXPECT_EQ(part.at("mime_type"), "audio/wav");
}

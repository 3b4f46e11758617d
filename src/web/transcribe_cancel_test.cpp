// "/api/transcribe/cancel" and a job that remembers its upload, against the
// fake Gemini over loopback through the real client.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/base64.h"
#include "gemini/client.h"
#include "gemini/transcribe.h"
#include "platform/hash.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

using Kind = FakeGemini::Kind;
using namespace std::chrono_literals;

namespace {

// The cancel endpoint gives this one refusal for no job, another song's job and a job that has
// ended. The tests append "\n" because the reply body ends with one.
const std::string kNoJob = "אין תמלול פעיל של השיר הזה לבטל";

// A song with lines already, whose media is `size` bytes.
store::Project makeSong(size_t size) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "שיר";
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Size = static_cast<int64_t>(size);
  p.Created = 1700000000;
  // A line that is there from the start gives a cancelled or failed job something to damage, so
  // the tests can see that it did not.
  p.Lines = {{1, 2, "before", ""}};
  writeTestFile(p.path(), std::string(size, 'm'));
  EXPECT_TRUE(p.save().has_value());
  return p;
}

// Members are built in this order and destroyed in reverse, so the server goes away before the
// fake it talks to, and the environment is put back last.
struct Running {
  ScopedEnv mock{"TRANSCRIBE_MOCK", nullptr};
  FakeGemini fake;
  TestServer s;
  Running() {
    // The settings are shared with the server's threads, hence the lock. Without a key here,
    // start() would be refused before any job exists.
    std::lock_guard lock(s.app.mu);
    s.app.settings.Key = "plain:" + base::base64::encode("key");
  }
  // The reply comes while the job still runs in the background, so a caller has to wait with
  // ended() or waitHeld() before judging the outcome.
  HttpResult start(const std::string& id) {
    return s.api("/api/transcribe", nlohmann::json{{"id", id}, {"lang", "he"}}.dump());
  }
  HttpResult cancel(const std::string& id) {
    return s.api("/api/transcribe/cancel", nlohmann::json{{"id", id}}.dump());
  }
  // Read through the endpoint, so it shows what a client sees. Without a job the member is null,
  // on which contains() is simply false.
  nlohmann::json stateJob() { return nlohmann::json::parse(s.api("/api/state").body).at("job"); }
  // The job once it has ended; fails the test after 10 s.
  shell::Job ended() {
    // 1000 rounds of 10 ms make the 10 s.
    for (int i = 0; i < 1000; i++) {
      {
        // The job is copied while the lock is held, so its fields belong together. The inner block
        // releases the lock before the sleep, otherwise the job could not get on.
        std::lock_guard lock(s.app.mu);
        if (s.app.job && !s.app.job->running()) return *s.app.job;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the job did not end";
    return {};
  }
};

// The raw text of the record, so that a change to any field shows, not just one to the lines.
std::string recordOf(const std::string& id) {
  return readTestFile(store::Project{id}.dir() + "/project.json");
}

}  // namespace

// Each time a cancel can come: the transfer or the wait stops, the job ends
// as cancelled, and the song keeps what it had.
TEST(TranscribeCancel, StopsTheUploadTheModelCallAndTheWaitBeforeARetry) {
  struct Case {
    const char* what;
    // The size picks the route: kInlineLimit bytes go through a separate upload, while 1000 bytes
    // go straight to the model call.
    size_t size;
    Kind held;    // a request held unanswered until the cancel
    bool cut;     // the upload is cut once instead, and the cancel comes in the wait
  } cases[] = {
      {"during the upload", gemini::kInlineLimit, Kind::kUpload, false},
      {"during the model call", 1000, Kind::kGenerate, false},
      {"during the wait before taking the upload up again", gemini::kInlineLimit, Kind::kOther,
       true},
  };
  for (const auto& c : cases) {
    // A fresh server and fake for each case, so that the request counts below start from zero.
    Running r;
    store::Project song = makeSong(c.size);
    std::string before = recordOf(song.ID);
    if (c.cut) {
      r.fake.cutAt({4096});
    } else {
      // Set before the start, otherwise the job could run past the point where it should be held.
      r.fake.hold(c.held);
    }
    ASSERT_EQ(r.start(song.ID).status, 200) << c.what;
    if (c.cut) {
      nlohmann::json job;
      // Polls for up to 5 s (1000 times 5 ms) until the job announces its retry. The assignment
      // inside the condition keeps the last state for the checks after the loop.
      for (int i = 0; i < 1000 && !(job = r.stateJob()).contains("retry"); i++) {
        std::this_thread::sleep_for(5ms);
      }
      ASSERT_TRUE(job.contains("retry")) << c.what;
      EXPECT_EQ(job["retry"]["attempt"], 2) << c.what;
      // The wait is about 2 s, so the tolerance accepts a time from now to 4 s ahead.
      EXPECT_NEAR(job["retry"]["at"].get<double>(), std::time(nullptr) + 2, 2) << c.what;
    } else {
      // Once this returns, the request has arrived and is unanswered, so the cancel is sure to
      // land in the phase named by the case.
      ASSERT_TRUE(r.fake.waitHeld(c.held, 10s)) << c.what;
    }

    auto res = r.cancel(song.ID);
    EXPECT_EQ(res.status, 200) << c.what << ": " << res.body;
    shell::Job job = r.ended();
    EXPECT_EQ(job.Stage, "error") << c.what;
    EXPECT_EQ(job.Error, "התמלול בוטל") << c.what;
    // Comparing the whole object catches leftovers too, such as a "retry" that outlives the
    // cancel. Both sides sort their keys, so the text can be compared.
    EXPECT_EQ(r.stateJob().dump(), nlohmann::json({{"id", song.ID},
                                                   {"stage", "error"},
                                                   {"error", "התמלול בוטל"},
                                                   {"start", job.Start},
                                                   {"sent", {{"sound", false},
                                                             {"size", job.SendSize},
                                                             {"media", job.SendSize}}}})
                                       .dump())
        << c.what;
    EXPECT_TRUE(r.fake.requests(Kind::kQuery).empty()) << c.what << ": the wait went on";
    // One call in the case that holds it and none in the others; a second would mean that the job
    // went on after the cancel.
    EXPECT_TRUE(r.fake.requests(Kind::kGenerate).size() <= 1) << c.what;
    EXPECT_EQ(recordOf(song.ID), before) << c.what << ": the song changed";
    // Once ended, it is no longer there to cancel.
    EXPECT_EQ(r.cancel(song.ID).body, kNoJob + "\n") << c.what;
  }
}

TEST(TranscribeCancel, RefusedWithoutARunningJobOfThatSong) {
  Running r;
  store::Project song = makeSong(1000);
  store::Project other = makeSong(1000);
  struct Case {
    const char* what;
    std::string body;
    std::string want;  // the whole message, or its start when it ends in "*"
  } cases[] = {
      {"no job at all", nlohmann::json{{"id", song.ID}}.dump(), kNoJob},
      {"not JSON", "{\"id\":", "invalid JSON*"},
      {"id not text", R"({"id":12})", "invalid JSON*"},
      {"not an object", "[]", "invalid JSON*"},
      {"malformed id", R"({"id":"../x"})", "not found"},
  };
  // The table runs twice. In the second phase its first case names a song without a job while
  // another song's job runs, and the message must be the same.
  auto check = [&](const char* phase) {
    for (const auto& c : cases) {
      auto res = r.s.api("/api/transcribe/cancel", c.body);
      EXPECT_EQ(res.status, 400) << phase << ", " << c.what;
      if (c.want.ends_with('*')) {
        // The prefix is compared without the star: "invalid JSON*" has 13 characters, of which the
        // first 12 must match.
        EXPECT_TRUE(res.body.starts_with(c.want.substr(0, c.want.size() - 1)))
            << phase << ", " << c.what << ": " << res.body;
      } else {
        EXPECT_EQ(res.body, c.want + "\n") << phase << ", " << c.what;
      }
    }
  };
  check("before any job");

  r.fake.hold(Kind::kGenerate);
  ASSERT_EQ(r.start(other.ID).status, 200);
  ASSERT_TRUE(r.fake.waitHeld(Kind::kGenerate, 10s));
  check("while another song's job runs");
  {
    std::lock_guard lock(r.s.app.mu);
    EXPECT_TRUE(r.s.app.job->running()) << "a refused cancel stopped the job";
  }
  // The held call has to be let go before ended(), which would otherwise run into its time limit.
  // Ending as "done" also proves that none of the refused cancels raised the stop.
  r.fake.release();
  EXPECT_EQ(r.ended().Stage, "done");
  EXPECT_EQ(r.cancel(other.ID).body, kNoJob + "\n");
}

// The first transcription of a large song remembers its upload, even when
// the model then fails; the next one refers to it while Gemini still holds
// the same bytes, and uploads anew once the song's file has changed.
TEST(TranscribeCancel, ASecondTranscriptionReusesTheUpload) {
  Running r;
  store::Project song = makeSong(gemini::kInlineLimit);
  // The upload succeeds and only the model call fails, which separates remembering the upload from
  // storing the lines.
  r.fake.script(Kind::kGenerate, {FakeGemini::error(400, "refused")});
  ASSERT_EQ(r.start(song.ID).status, 200);
  // The two escapes are Unicode isolates, which keep the foreign English text from disturbing the
  // order of the Hebrew around it.
  ASSERT_EQ(r.ended().Error, "Gemini לא קיבל את הבקשה (\u2068refused\u2069)");
  auto first = store::loadProject(song.ID);
  ASSERT_TRUE(first.has_value());
  std::string hex = *platform::sha256File(song.path());
  EXPECT_EQ(first->Upload.Name, "files/fake1");
  EXPECT_EQ(first->Upload.SHA256, hex);
  EXPECT_EQ(first->Lines.size(), 1u) << "a failed job changed the lines";
  EXPECT_EQ(r.fake.requests(Kind::kStart).size(), 1u);
  // An empty script puts the fake back on its usual answer, which has two lines.
  r.fake.script(Kind::kGenerate, {});

  // The fake now vouches for the file: it is active, and its hash is the base64 of the same text
  // that Upload.SHA256 holds.
  r.fake.script(Kind::kFile, {FakeGemini::json(R"({"name":"files/fake1","state":"ACTIVE",)"
                                               R"("sha256Hash":")" +
                                               base::base64::encode(hex) + R"("})")});
  ASSERT_EQ(r.start(song.ID).status, 200);
  ASSERT_EQ(r.ended().Stage, "done");
  EXPECT_EQ(r.fake.requests(Kind::kStart).size(), 1u) << "the same bytes were uploaded again";
  auto gen = r.fake.requests(Kind::kGenerate);
  // The refused call and this one. The second must name the remembered URI.
  ASSERT_EQ(gen.size(), 2u);
  EXPECT_EQ(store::loadProject(song.ID)->Lines.size(), 2u);
  EXPECT_NE(gen[1].body.find(first->Upload.URI), std::string::npos);

  // As many bytes as before but different ones, so the size alone cannot reveal the change.
  writeTestFile(song.path(), std::string(gemini::kInlineLimit, 'n'));
  ASSERT_EQ(r.start(song.ID).status, 200);
  ASSERT_EQ(r.ended().Stage, "done");
  EXPECT_EQ(r.fake.requests(Kind::kStart).size(), 2u);
  EXPECT_EQ(store::loadProject(song.ID)->Upload.SHA256, *platform::sha256File(song.path()));
}

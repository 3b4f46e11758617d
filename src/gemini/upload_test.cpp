/*
 * Runs gemini::uploadFile against a fake of Google's service and checks both sides of the
 * exchange: the requests that arrive and the URI or error text that comes back. A test builds a
 * Fixture, scripts answers per request kind, calls upload() and then reads the recorded requests
 * and the trace. Answers have to be scripted before upload(), because the whole exchange runs
 * inside that call. Pauses are noted instead of slept, so the case of 120 checks ends without its
 * six minutes of waiting.
 */
#include "gemini/upload.h"

#include <gtest/gtest.h>

#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

using Kind = FakeGemini::Kind;

namespace {

// Says that Google could not read the file; expected when its state is FAILED, be it in the
// upload's answer or in a later check.
const std::string kUnreadable = "Google לא הצליח לקרוא את הקובץ. נסו קובץ MP3 או WAV.";

// Records stages and pauses instead of sleeping.
struct Trace {
  std::vector<std::string> stages;
  std::vector<std::chrono::milliseconds> sleeps;
  // The returned function holds a pointer to this Trace, so the Trace must stay in place until the
  // upload has returned.
  gemini::StageFn stage() {
    return [this](const std::string& s) { stages.push_back(s); };
  }
  gemini::Sleep sleep() {
    return [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
  }
};

// `home` has to be declared before `path`: members are initialised in declaration order, and
// `path` is built from `home`.
struct Fixture {
  TempHome home;
  FakeGemini fake;
  std::string path = home / "song.mp3";
  std::string data;
  Trace trace;
  Fixture() {
    // The pattern's length, 253, is odd, so it never lines up with blocks of a power of two: each
    // 4096-byte block begins 48 further into it than the one before. Neighbouring blocks sent in
    // the wrong order therefore change the hash.
    for (int i = 0; i < 200000; i++) data += static_cast<char>(i % 253);
    writeTestFile(path, data);
  }
  std::expected<std::string, base::Error> upload() {
    auto f = gemini::uploadFile("KEY-1", path, "audio/mpeg", trace.stage(), trace.sleep());
    if (!f) return std::unexpected(f.error());
    return f->URI;
  }
  // The state is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
  FakeAnswer uploaded(const std::string& state) {
    return FakeGemini::json(R"({"file":{"name":"files/abc123","uri":")" + fake.base() +
                            R"(/v1beta/files/abc123","state":")" + state + R"("}})");
  }
};

}  // namespace

TEST(UploadFile, StartAndUploadRequestsCarryTheProtocolHeaders) {
  Fixture f;
  FakeAnswer start = FakeGemini::json("{}");
  // The address is used exactly as received, query and all.
  start.headers = {{"X-Goog-Upload-URL", f.fake.base() + "/resumable/s%2F1?upload_id=A-b_c&x=1"}};
  f.fake.script(Kind::kStart, {start});
  f.fake.script(Kind::kUpload, {f.uploaded("ACTIVE")});

  auto uri = f.upload();
  ASSERT_TRUE(uri.has_value()) << uri.error().message;
  EXPECT_EQ(*uri, f.fake.base() + "/v1beta/files/abc123");
  EXPECT_EQ(f.trace.stages, (std::vector<std::string>{"uploading", "processing"}));
  // ACTIVE in the upload's own answer ends the wait before the first pause, so the file's state is
  // not asked for.
  EXPECT_TRUE(f.trace.sleeps.empty());
  EXPECT_TRUE(f.fake.requests(Kind::kFile).empty());

  auto all = f.fake.requests();
  ASSERT_EQ(all.size(), 2u);
  const FakeRequest& s = all[0];
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.target, "/upload/v1beta/files");
  EXPECT_EQ(s.header("x-goog-api-key"), "KEY-1");
  EXPECT_EQ(s.header("X-Goog-Upload-Protocol"), "resumable");
  EXPECT_EQ(s.header("X-Goog-Upload-Command"), "start");
  EXPECT_EQ(s.header("X-Goog-Upload-Header-Content-Length"), std::to_string(f.data.size()));
  EXPECT_EQ(s.header("X-Goog-Upload-Header-Content-Type"), "audio/mpeg");
  EXPECT_EQ(s.header("Content-Type"), "application/json");
  // The display name is the file's name without its extension: "song.mp3" gives "song".
  EXPECT_EQ(s.body, R"({"file":{"display_name":"song"}})");

  const FakeRequest& u = all[1];
  EXPECT_EQ(u.method, "POST");
  EXPECT_EQ(u.target, "/resumable/s%2F1?upload_id=A-b_c&x=1");
  // Offset 0 together with "upload, finalize" means that the whole file goes in this one request.
  EXPECT_EQ(u.header("X-Goog-Upload-Offset"), "0");
  EXPECT_EQ(u.header("X-Goog-Upload-Command"), "upload, finalize");
  EXPECT_EQ(u.header("Content-Length"), std::to_string(f.data.size()));
  EXPECT_FALSE(u.hasHeader("x-goog-api-key"));
  EXPECT_FALSE(u.hasHeader("Content-Type"));
  EXPECT_EQ(u.size, f.data.size());
  EXPECT_EQ(u.hash, FakeGemini::hashOf(f.data));
}

TEST(UploadFile, FailuresBeforeTheUploadReportNoStage) {
  struct Case {
    const char* what;
    FakeAnswer start;
    std::string want;
  } cases[] = {
      {"no upload address", FakeGemini::json("{}"), "Google לא החזיר כתובת העלאה"},
      {"empty upload address",
       {200, "", {{"X-Goog-Upload-URL", ""}}},
       "Google לא החזיר כתובת העלאה"},
      {"refused key", FakeGemini::error(401, "unauthorised"),
       "אין הרשאה למפתח הזה. אולי הוא נמחק, או שצריך ליצור מפתח חדש ב-Google AI Studio."},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.fake.script(Kind::kStart, {c.start});
    auto uri = f.upload();
    ASSERT_FALSE(uri.has_value()) << c.what;
    EXPECT_EQ(uri.error().message, c.want) << c.what;
    EXPECT_TRUE(f.trace.stages.empty()) << c.what;
    EXPECT_TRUE(f.fake.requests(Kind::kUpload).empty()) << c.what;
  }

  // A file that is not there fails with the system's own message before anything is sent.
  Fixture missing;
  auto r = gemini::uploadFile("k", missing.home / "gone.mp3", "audio/mpeg", missing.trace.stage(),
                              missing.trace.sleep());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No such file or directory");
  EXPECT_TRUE(missing.fake.requests().empty());

  // Nothing normally listens on port 1 of the loopback address. The call below uses the fixture's
  // real song, so what fails is the connection and not the file.
  ScopedEnv closed("GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:1");
  auto offline = missing.upload();
  ASSERT_FALSE(offline.has_value());
  EXPECT_EQ(offline.error().message, "אין חיבור לאינטרנט, או ש-Google לא זמין.");
}

TEST(UploadFile, WaitsWhileProcessing) {
  struct Case {
    const char* what;
    std::string first;               // state in the upload's answer
    std::vector<std::string> later;  // states of the checks (the last repeats)
    // Also the number of pauses, since one pause of 3 seconds goes with each check.
    size_t checks;
    std::string error;  // empty: the URI comes back
  } cases[] = {
      {"already failed", "FAILED", {}, 0, kUnreadable},
      {"fails on the third check",
       "PROCESSING",
       {"PROCESSING", "PROCESSING", "FAILED"},
       3,
       kUnreadable},
      {"becomes active", "PROCESSING", {"ACTIVE"}, 1, ""},
      {"an empty state ends the wait", "PROCESSING", {""}, 1, ""},
      {"never ready: 120 checks, then the URI", "PROCESSING", {"PROCESSING"}, 120, ""},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The start request is left to the fake's own default answer.
    f.fake.script(Kind::kUpload, {f.uploaded(c.first)});
    std::vector<FakeAnswer> states;
    for (const auto& s : c.later) states.push_back(FakeGemini::fileState(s));
    f.fake.script(Kind::kFile, states);
    auto uri = f.upload();
    auto checks = f.fake.requests(Kind::kFile);
    EXPECT_EQ(checks.size(), c.checks) << c.what;
    EXPECT_EQ(f.trace.sleeps.size(), c.checks) << c.what;
    for (auto d : f.trace.sleeps) EXPECT_EQ(d, std::chrono::seconds(3)) << c.what;
    for (const auto& r : checks) {
      EXPECT_EQ(r.target, "/v1beta/files/abc123") << c.what;
      EXPECT_EQ(r.header("x-goog-api-key"), "KEY-1") << c.what;
    }
    // Both stages are expected even for a file already FAILED: "processing" is reported before the
    // state decides the outcome.
    EXPECT_EQ(f.trace.stages, (std::vector<std::string>{"uploading", "processing"})) << c.what;
    if (c.error.empty()) {
      ASSERT_TRUE(uri.has_value()) << c.what << ": " << uri.error().message;
      EXPECT_EQ(*uri, f.fake.base() + "/v1beta/files/abc123") << c.what;
    } else {
      ASSERT_FALSE(uri.has_value()) << c.what;
      EXPECT_EQ(uri.error().message, c.error) << c.what;
    }
  }
}

// Unlike a cut upload, a failed check is not tried again: the 500 ends the call after one request,
// where PROCESSING would have gone on to 120.
TEST(UploadFile, AFailedCheckEndsTheWait) {
  Fixture f;
  f.fake.script(Kind::kUpload, {f.uploaded("PROCESSING")});
  f.fake.script(Kind::kFile, {FakeGemini::error(500, "internal")});
  auto uri = f.upload();
  ASSERT_FALSE(uri.has_value());
  EXPECT_EQ(uri.error().message, "השרתים של Google עמוסים כרגע. נסו שוב בעוד כמה דקות.");
  EXPECT_EQ(f.fake.requests(Kind::kFile).size(), 1u);
}

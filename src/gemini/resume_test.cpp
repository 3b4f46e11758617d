// A cut upload taken up again, and a held upload reused, against the fake
// Gemini over loopback through the real HTTP client.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/timestamp.h"
#include "gemini/upload.h"
#include "platform/hash.h"
#include "support/fake_gemini.h"
#include "support/temp_home.h"

using Kind = FakeGemini::Kind;
using std::chrono::seconds;

namespace {

// One test's file, fake server and recorders. Members are built in the order declared and path is
// made from home, so home has to stay ahead of it. The callbacks hold this, so a Song must outlive
// each Transfer, Sleep or StageFn taken from it and must not be moved.
struct Song {
  TempHome home;
  FakeGemini fake;
  std::string path = home / "song.wav";
  std::string data;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::pair<int, seconds>> retries;
  std::vector<std::string> stages;

  explicit Song(size_t size = 3 << 20) {
    data.resize(size);
    // A fixed seed gives the same bytes on every run, and the mixed content makes a lost, repeated
    // or shifted piece show when the arrived bytes are compared. The top byte is taken because the
    // low bits of such a generator repeat after short cycles; the unsigned product wraps by
    // definition.
    uint32_t x = 12345;
    for (auto& c : data) {
      x = x * 1103515245 + 12345;
      c = static_cast<char>(x >> 24);
    }
    writeTestFile(path, data);
  }
  gemini::Transfer transfer() {
    gemini::Transfer t;
    t.retry = [this](int attempt, seconds wait) { retries.emplace_back(attempt, wait); };
    return t;
  }
  gemini::Sleep sleep() {
    // Records the wait and returns at once, so a backoff of many seconds costs the test no time.
    return [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
  }
  gemini::StageFn stage() {
    return [this](const std::string& s) { stages.push_back(s); };
  }
  // Goes straight to the upload with a made-up digest, where provide first hashes the file and
  // considers the earlier upload.
  std::expected<store::RemoteFile, base::Error> upload(const gemini::Transfer& t) {
    return gemini::uploadFile("KEY", path, "audio/wav", stage(), sleep(), t, "digest");
  }
  std::expected<store::RemoteFile, base::Error> provide(const gemini::Transfer& t) {
    return gemini::provideFile("KEY", path, "audio/wav", stage(), sleep(), t);
  }
  std::string sha256() { return *platform::sha256File(path); }
};

// Where each upload request started; a lone "0" means that nothing was resumed.
std::vector<std::string> offsets(const FakeGemini& fake) {
  std::vector<std::string> out;
  for (const auto& r : fake.requests(Kind::kUpload)) out.push_back(r.header("X-Goog-Upload-Offset"));
  return out;
}

// Unix seconds, h hours from now; a negative h gives a time already past.
int64_t inHours(int h) {
  return std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() +
         h * 3600;
}

}  // namespace

TEST(ResumableUpload, ACutUploadGoesOnFromWhatArrived) {
  for (double at : {0.3, 0.99}) {
    Song s;
    // Rounded down: of 3145728 bytes, 0.3 gives a cut at 943718, and the second request then has
    // to carry the remaining 2202010.
    uint64_t cut = static_cast<uint64_t>(s.data.size() * at);
    s.fake.cutAt({cut});
    auto f = s.upload(s.transfer());
    ASSERT_TRUE(f.has_value()) << at << ": " << f.error().message;
    EXPECT_EQ(f->URI, s.fake.base() + "/v1beta/files/fake1");
    EXPECT_TRUE(s.fake.uploaded() == s.data) << at << ": the file arrived other than sent";
    EXPECT_EQ(offsets(s.fake), (std::vector<std::string>{"0", std::to_string(cut)})) << at;
    auto queries = s.fake.requests(Kind::kQuery);
    ASSERT_EQ(queries.size(), 1u) << at;
    EXPECT_EQ(queries[0].size, 0u);
    EXPECT_FALSE(queries[0].hasHeader("x-goog-api-key"));
    auto resumed = s.fake.requests(Kind::kUpload).back();
    EXPECT_EQ(resumed.header("X-Goog-Upload-Command"), "upload, finalize");
    EXPECT_EQ(resumed.size, s.data.size() - cut);
    // One cut costs one wait. The pair of 2 and 2 s names the attempt about to start and the wait
    // ahead of it, and "uploading" is not reported a second time for the resumed part.
    EXPECT_EQ(s.sleeps, (std::vector<std::chrono::milliseconds>{seconds(2)})) << at;
    EXPECT_EQ(s.retries, (std::vector<std::pair<int, seconds>>{{2, seconds(2)}})) << at;
    EXPECT_EQ(s.stages, (std::vector<std::string>{"uploading", "processing"})) << at;
  }
}

TEST(ResumableUpload, FiveCutsInARowFailWithTheUploadsMessage) {
  Song s;
  // Positions count from the start of the file, so each attempt gets 100000 bytes further before
  // it breaks. That progress does not earn new attempts: the fifth cut ends the upload.
  s.fake.cutAt({100000, 200000, 300000, 400000, 500000});
  auto f = s.upload(s.transfer());
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message, gemini::kNoAnswer);
  EXPECT_EQ(offsets(s.fake),
            (std::vector<std::string>{"0", "100000", "200000", "300000", "400000"}));
  // The wait doubles from one attempt to the next, and none follows the fifth failure.
  EXPECT_EQ(s.sleeps, (std::vector<std::chrono::milliseconds>{seconds(2), seconds(4), seconds(8),
                                                              seconds(16)}));
  EXPECT_EQ(s.retries.size(), 4u);
  EXPECT_EQ(s.retries.back(), (std::pair<int, seconds>{5, seconds(16)}));
  EXPECT_EQ(s.stages, (std::vector<std::string>{"uploading"}));
}

TEST(ResumableUpload, BusyAnswersAreTakenUpAgainOtherRefusalsAreNot) {
  {
    // A 5xx to the query is another failed attempt; the next query goes on.
    Song s;
    s.fake.cutAt({1000});
    s.fake.script(Kind::kQuery, {FakeGemini::error(503, "busy")});
    auto f = s.upload(s.transfer());
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message, "השרתים של Google עמוסים כרגע. נסו שוב בעוד כמה דקות.");
    // One cut upload and four refused queries make up the five attempts. The message is that of
    // the last failure, the busy one, not of the cut that began it.
    EXPECT_EQ(s.fake.requests(Kind::kQuery).size(), 4u);
  }
  {
    // A query saying the upload is final gives the file without sending more.
    Song s;
    FakeAnswer final = FakeGemini::json(
        R"({"file":{"name":"files/q1","uri":"u-q1","state":"ACTIVE"}})");
    // This header tells the client that nothing is left to send, so the file is read from the body
    // of the query's answer.
    final.headers = {{"X-Goog-Upload-Status", "final"}};
    s.fake.script(Kind::kQuery, {final});
    s.fake.cutAt({5000});
    auto f = s.upload(s.transfer());
    ASSERT_TRUE(f.has_value()) << f.error().message;
    EXPECT_EQ(f->URI, "u-q1");
    EXPECT_EQ(s.fake.requests(Kind::kUpload).size(), 1u);
  }
  {
    // A 4xx ends the upload at once.
    Song s;
    s.fake.script(Kind::kUpload, {FakeGemini::error(403, "no")});
    auto f = s.upload(s.transfer());
    ASSERT_FALSE(f.has_value());
    EXPECT_TRUE(s.sleeps.empty());
    EXPECT_TRUE(s.fake.requests(Kind::kQuery).empty());
  }
}

TEST(ResumableUpload, ARaisedCancelStopsTheWaitsAndTheRequests) {
  Song s;
  platform::Cancel cancel;
  gemini::Transfer t = s.transfer();
  // A pointer to a local: cancel has to outlive both uploads that use t.
  t.cancel = &cancel;
  s.fake.cutAt({1000});
  // Cancelled while waiting to take the upload up again: no query follows.
  auto wait = [&](std::chrono::milliseconds) { cancel.raise(); };
  auto f = gemini::uploadFile("KEY", s.path, "audio/wav", s.stage(), wait, t);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message, gemini::kCancelled);
  EXPECT_TRUE(s.fake.requests(Kind::kQuery).empty());
  // Raised before: nothing goes out at all.
  Song again;
  // t still points at the raised cancel, which is why this upload stops before its first request.
  auto g = gemini::uploadFile("KEY", again.path, "audio/wav", again.stage(), again.sleep(), t);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error().message, gemini::kCancelled);
  EXPECT_TRUE(again.fake.requests().empty());
}

TEST(HeldUpload, ANewUploadRemembersNameAddressExpiryAndDigest) {
  Song s(4096);
  s.fake.setExpiration("2030-05-06T07:08:09.123456Z");
  auto f = s.provide(s.transfer());
  ASSERT_TRUE(f.has_value()) << f.error().message;
  EXPECT_EQ(f->Name, "files/fake1");
  EXPECT_EQ(f->URI, s.fake.base() + "/v1beta/files/fake1");
  // 07:08:09 UTC on that day in Unix seconds; the fraction is dropped.
  EXPECT_EQ(f->Expires, 1904281689);
  EXPECT_EQ(f->SHA256, s.sha256());
  EXPECT_EQ(f->SHA256.size(), 64u);
}

TEST(HeldUpload, ReusedOnlyWhileGeminiHoldsTheSameBytes) {
  auto held = [](const std::string& state, const std::string& hash) {
    return FakeGemini::json(R"({"name":"files/old1","uri":"u-old","state":")" + state +
                            R"(","sha256Hash":")" + hash + R"("})");
  };
  // Each row after the first spoils one condition of the first, so a wrong reuse points to that
  // condition alone. The expiry times lie hours away from the 15 minutes that provideFile keeps in
  // hand, so a slow test run changes nothing.
  struct Case {
    const char* what;
    int expiresInHours;
    bool sameFile;
    std::string state;
    int hashForm;  // 0: Base64 of the hexadecimal digest, 1: Base64 of the raw digest
    bool reused;
  } cases[] = {
      {"within the expiry", 40, true, "ACTIVE", 0, true},
      {"after the expiry", -1, true, "ACTIVE", 0, false},
      {"the file changed", 40, false, "ACTIVE", 0, false},
      {"Gemini's digest differs", 40, true, "ACTIVE", 1, false},
      {"not ready", 40, true, "PROCESSING", 0, false},
  };
  for (const auto& c : cases) {
    Song s(4096);
    std::string hex = s.sha256();
    std::string raw;
    // Two hexadecimal digits make one byte: "1f" becomes 31. The Base64 of these raw bytes is the
    // form that must not count as a match.
    for (size_t i = 0; i < hex.size(); i += 2) {
      raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    s.fake.script(Kind::kFile,
                  {held(c.state, base::base64::encode(c.hashForm == 0 ? hex : raw))});
    gemini::Transfer t = s.transfer();
    t.earlier = {"files/old1", "u-old", inHours(c.expiresInHours),
                 c.sameFile ? hex : std::string(64, '0')};
    auto f = s.provide(t);
    ASSERT_TRUE(f.has_value()) << c.what << ": " << f.error().message;
    EXPECT_EQ(f->URI == "u-old", c.reused) << c.what;
    // Reuse has to show on both sides: the old address comes back and no new upload was started.
    EXPECT_EQ(s.fake.requests(Kind::kStart).empty(), c.reused) << c.what;
    EXPECT_EQ(f->SHA256, hex) << c.what;
  }

  // Gemini no longer knows the file: a new upload.
  Song gone(4096);
  gone.fake.script(Kind::kFile, {FakeGemini::error(404, "gone")});
  gemini::Transfer t = gone.transfer();
  t.earlier = {"files/old1", "u-old", inHours(40), gone.sha256()};
  auto f = gone.provide(t);
  ASSERT_TRUE(f.has_value()) << f.error().message;
  EXPECT_EQ(f->Name, "files/fake1");
  auto asked = gone.fake.requests(Kind::kFile);
  // The one request is the look-up of the old name; its 404 leads to a new upload, not to an
  // error.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, "/v1beta/files/old1");
  EXPECT_EQ(asked[0].header("x-goog-api-key"), "KEY");

  // A stored name that is not Gemini's form is never put into an address.
  Song odd(4096);
  // Begins with "files/" and is short enough, but validName does not accept the dots or the second
  // slash. Digest and expiry are good, so the name alone keeps the look-up from being made.
  t.earlier.Name = "files/../models";
  t.earlier.SHA256 = odd.sha256();
  ASSERT_TRUE(odd.provide(t).has_value());
  EXPECT_TRUE(odd.fake.requests(Kind::kFile).empty());
}

TEST(HeldUpload, GooglesTimestamps) {
  // An offset is taken off to reach UTC: 09:08:09+02:00 is 07:08:09Z and gives the same
  // 1904281689. A text without a zone is refused rather than read as UTC or local time.
  struct Case {
    const char* text;
    bool ok;
    int64_t want;
  } cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2030-05-06T07:08:09.123456Z", true, 1904281689},
      {"2024-02-29T23:59:59Z", true, 1709251199},
      {"2030-05-06T09:08:09+02:00", true, 1904281689},
      {"2030-05-06T07:08:09", false, 0},
      {"2030-13-06T07:08:09Z", false, 0},
      {"", false, 0},
      {"soon", false, 0},
  };
  for (const auto& c : cases) {
    int64_t got = 0;
    EXPECT_EQ(base::parseTimestamp(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

// A song's stored waveform through the real server: kept, given back byte
// for byte, refused whole when malformed, and gone with its song.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "shell/folders.h"
#include "store/peaks.h"
#include "store/project.h"
#include "support/route_matrix.h"
#include "support/test_server.h"

namespace fs = std::filesystem;

namespace {

// Sixteen lowercase hex digits; the uppercase id in the last test is refused.
const std::string kID = "abcdef0123456789";
// The most buckets a body may hold: a 30-minute song at 10 ms buckets.
constexpr uint32_t kMostBuckets = 30 * 60 * 100;

// A peaks body: the header as given, then `pairs` (min, max) pairs of `lo`, `hi`.
std::string peaks(uint32_t pairs, int8_t lo = -40, int8_t hi = 90, uint16_t bucketMs = 10,
                  uint16_t version = 1, std::string magic = "LYPK") {
  // The header is 12 bytes: four of magic, two of version, two of bucket length and four of pair
  // count. `peaks(4)` is therefore 20 bytes long, with two for each pair.
  std::string s = magic;
  // Writes the low byte first, whatever the machine's own byte order: a count of 4 becomes 04 00
  // 00 00.
  auto le = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  le(version, 2);
  le(bucketMs, 2);
  le(pairs, 4);
  for (uint32_t i = 0; i < pairs; i++) {
    s += static_cast<char>(lo);
    s += static_cast<char>(hi);
  }
  return s;
}

// A test server with one saved song. `s` is a member, so the server is built before the
// constructor's body saves the record. No media file is written, since peaks need just the record.
struct Song {
  TestServer s;
  Song() {
    store::Project p;
    p.ID = kID;
    p.Title = "song";
    p.File = "song.mp3";
    p.Mime = "audio/mp3";
    EXPECT_TRUE(p.save());
  }
  std::string folder() const { return shell::projectsDir() + "/" + kID; }
  // The id goes into the target unescaped, so malformed ids reach the route as written.
  HttpResult send(const std::string& method, const std::string& id, const std::string& body = "") {
    HttpRequest r;
    r.method = method;
    r.target = "/api/peaks?id=" + id;
    r.body = body;
    r.headers = {{"X-Token", s.app.token}};
    return s.send(r);
  }
};

}  // namespace

TEST(PeaksEndpoints, StoredPeaksComeBackByteForByteAndGoWithTheSong) {
  Song w;
  // Asked before anything is stored: the song exists, yet the answer is 404.
  HttpResult none = w.send("GET", kID);
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, std::string(store::kNoPeaks) + "\n");
  EXPECT_EQ(none.header("Content-Type"), "text/plain; charset=utf-8");

  // The largest body that fits; buckets of the longest and the shortest
  // length; silence, where a bucket's min is its max.
  for (std::string body : {peaks(3, -1, 1, 25), peaks(kMostBuckets, -128, 127), peaks(2, 0, 0, 1000),
                           peaks(2, -7, -7, 1)}) {
    HttpResult put = w.send("POST", kID, body);
    ASSERT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(put.body, "true\n");
    HttpResult got = w.send("GET", kID);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(got.body == body) << "stored " << got.body.size() << " bytes of " << body.size();
  }
  // No temporary file may be left beside the stored peaks after the saves.
  EXPECT_FALSE(fs::exists(w.folder() + "/peaks.bin.tmp"));

  EXPECT_EQ(w.s.api("/api/project/delete", R"({"id":")" + kID + R"("})").status, 200);
  EXPECT_FALSE(fs::exists(w.folder()));
  // With the folder deleted, the answer is again 404, as for a song that never had peaks.
  EXPECT_EQ(w.send("GET", kID).status, 404);
}

// Good peaks are stored first, so each refusal can be shown to leave them alone.
TEST(PeaksEndpoints, MalformedBodiesAreRefusedAndTheStoredPeaksStay) {
  Song w;
  ASSERT_EQ(w.send("POST", kID, peaks(4)).status, 200);
  auto before = treeSnapshot(w.s.home.path());

  std::string bad = "נתוני גל הקול לא תקינים\n";
  std::string extra = peaks(4) + "x";
  std::string swapped = peaks(4);
  swapped[store::kPeaksHeader + 6] = 100;  // the third pair's min above its max (90)
  // Claims 180001 buckets, one past the limit, in the count field at byte 8: 21 BF 02, with the
  // fourth byte left at 0. No pairs follow.
  std::string overCount = peaks(0);
  overCount[8] = static_cast<char>((kMostBuckets + 1) & 0xff);
  overCount[9] = static_cast<char>(((kMostBuckets + 1) >> 8) & 0xff);
  overCount[10] = static_cast<char>(((kMostBuckets + 1) >> 16) & 0xff);
  // The two short bodies still claim four pairs but hold three, and three and a half. The body
  // past the size limit is one pair longer than the largest one stored in the test above, and gets
  // a message of its own.
  struct Case {
    std::string what, body, reply;
  } cases[] = {
      {"empty", "", bad},
      {"header cut short", peaks(4).substr(0, 11), bad},
      {"wrong magic", peaks(4, -1, 1, 10, 1, "LYPX"), bad},
      {"JSON instead", R"({"peaks":[1,2]})", bad},
      {"unknown version", peaks(4, -1, 1, 10, 2), "גרסה לא מוכרת של נתוני גל הקול\n"},
      {"no bucket length", peaks(4, -1, 1, 0), bad},
      {"bucket over a second", peaks(4, -1, 1, 1001), bad},
      {"no buckets", peaks(0), bad},
      {"count past the limit", overCount, bad},
      {"one pair short", peaks(4).substr(0, store::kPeaksHeader + 6), bad},
      {"half a pair short", peaks(4).substr(0, store::kPeaksHeader + 7), bad},
      {"a byte too many", extra, bad},
      {"min above max", swapped, bad},
      {"past the size limit", peaks(kMostBuckets + 1), "גל הקול גדול מדי\n"},
      {"min just above max", peaks(4, 1, 0), bad},
  };
  for (const Case& c : cases) {
    HttpResult r = w.send("POST", kID, c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.body, c.reply) << c.what;
  }
  // The whole home folder is compared, so a stray file left by a refused body would show as well.
  EXPECT_EQ(treeSnapshot(w.s.home.path()), before);
  EXPECT_TRUE(w.send("GET", kID).body == peaks(4));
}

TEST(PeaksEndpoints, IdentifiersAndMethodsAreCheckedAsOnEveryRoute) {
  Song w;
  // Well formed but belonging to no song, so it passes the id check and fails later, with another
  // message.
  std::string unknown = "0123456789abcdef";
  auto before = treeSnapshot(w.s.home.path());
  for (const std::string& id :
       {std::string("../" + kID), std::string("ABCDEF0123456789"), std::string(""), kID + "/x"}) {
    for (const char* method : {"GET", "POST"}) {
      HttpResult r = w.send(method, id, peaks(2));
      // A malformed id is 400 for GET too, while a well-formed id without peaks is 404.
      EXPECT_EQ(r.status, 400) << method << " " << id;
      EXPECT_EQ(r.body, "not found\n") << method << " " << id;
    }
  }
  // A song that does not exist gets no folder for its peaks.
  HttpResult r = w.send("POST", unknown, peaks(2));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "השיר לא נמצא\n");
  EXPECT_EQ(w.send("GET", unknown).status, 404);
  // Method names are case-sensitive in HTTP, so "get" is refused like PUT.
  for (const char* method : {"PUT", "DELETE", "get"}) {
    EXPECT_EQ(w.send(method, kID, peaks(2)).status, 405) << method;
  }
  EXPECT_EQ(treeSnapshot(w.s.home.path()), before);
}

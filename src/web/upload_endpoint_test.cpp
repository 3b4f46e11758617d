/*
 * Uploads songs over HTTP to a TestServer and checks the replies, the stored records and media
 * files, and that refused uploads leave no song folder. Small bodies are sent whole; large or
 * broken-off ones are streamed from a generated pattern, which is worked out again to check the
 * stored file. The count covers the whole projects folder, so a test that expects zero first
 * removes the songs it stored.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/folders.h"
#include "store/project.h"
#include "support/test_server.h"

namespace {

const std::string kUnsupported =
    "סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4\n";
const std::string kTooLarge = "הקובץ גדול מדי או שההעלאה נקטעה (עד 600MB)\n";
constexpr uint64_t kLimit = 629145600;

// Without a name no X-Name header is sent at all, which the endpoint must refuse just as it
// refuses an empty one.
HttpResult upload(TestServer& s, std::optional<std::string> name, const std::string& body) {
  HttpRequest r;
  r.target = "/api/upload";
  r.body = body;
  r.headers = {{"X-Token", s.app.token}};
  if (name) r.headers.emplace_back("X-Name", *name);
  return s.send(r);
}

// A folder that is missing or cannot be opened sets `ec` and counts as 0, so a zero alone does not
// show that the folder exists.
size_t songCount() {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(shell::projectsDir(), ec);
       !ec && it != std::filesystem::directory_iterator(); ++it) {
    n++;
  }
  return n;
}

// The generated body: a byte pattern that a shifted copy would not match.
void pattern(uint64_t offset, char* buf, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // k * 131 modulo 256 repeats every 256 bytes; k >> 13 adds one more in each further block of
    // 8,192. Byte 0 is 0, byte 256 is 0 again, byte 8192 is 1. Neighbouring 1 MiB chunks differ by
    // 128 at every position, so swapped chunks show.
    uint64_t k = offset + i;
    buf[i] = static_cast<char>((k * 131 + (k >> 13)) & 0xff);
  }
}

std::string streamedUploadHead(TestServer& s, uint64_t contentLength, const std::string& name) {
  return "POST /api/upload HTTP/1.1\r\nX-Token: " + s.app.token + "\r\nX-Name: " + name +
         "\r\nContent-Length: " + std::to_string(contentLength);
}

// Compares a stored file with the pattern, reading it in chunks.
bool fileMatchesPattern(const std::string& path, uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> got(1 << 20), want(1 << 20);
  uint64_t at = 0;
  while (at < size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(got.size(), size - at));
    if (!in.read(got.data(), static_cast<std::streamsize>(n))) return false;
    pattern(at, want.data(), n);
    if (!std::equal(got.begin(), got.begin() + n, want.begin())) return false;
    at += n;
  }
  // The loop compares only the first `size` bytes; a longer file is caught here.
  return in.peek() == std::ifstream::traits_type::eof();
}

}  // namespace

TEST(Upload, NamesAndTypes) {
  TestServer s;
  struct Case {
    std::optional<std::string> name;
    std::string title, file, mime;  // empty file: refused as unsupported
  } cases[] = {
      {"Song.MP3", "Song", "song.mp3", "audio/mp3"},
      {"My%20Song.final.wav", "My Song.final", "song.wav", "audio/wav"},
      {".mp3", "שיר", "song.mp3", "audio/mp3"},
      {"%D7%A9%D7%99%D7%A8%20%D7%90.Ogg", "שיר א", "song.ogg", "audio/ogg"},
      {"Rock+Roll.flac", "Rock Roll", "song.flac", "audio/flac"},
      {"A%2BB.flac", "A+B", "song.flac", "audio/flac"},
      {"music%2Falbum%2FClip.MOV", "Clip", "song.mov", "video/mov"},
      {"archive.tar.WEBA", "archive.tar", "song.weba", "audio/webm"},
      {"notes.txt", "", "", ""},
      {"song", "", "", ""},
      {"song.", "", "", ""},
      {"", "", "", ""},
      {std::nullopt, "", "", ""},
      {"bad%zzname.mp3", "", "", ""},
      {"cut%2.mp3", "", "", ""},
      {"song.mp3%2Fnotes.txt", "", "", ""},
  };
  // The rules apply to the base name after decoding: ".mp3" leaves an empty title, which becomes
  // the default, and "song.mp3%2Fnotes.txt" is judged as "notes.txt". A name that cannot be
  // decoded, such as "bad%zzname.mp3", counts as empty and is refused in spite of its ending.
  for (const auto& c : cases) {
    std::string what = c.name.value_or("(no header)");
    HttpResult r = upload(s, c.name, "RIFF....data");
    if (c.file.empty()) {
      EXPECT_EQ(r.status, 400) << what;
      EXPECT_EQ(r.body, kUnsupported) << what;
      EXPECT_EQ(songCount(), 0u) << what;
      continue;
    }
    // Stop on a refusal, since its plain text would make the JSON parser throw.
    ASSERT_EQ(r.status, 200) << what << ": " << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    auto j = nlohmann::json::parse(r.body);
    EXPECT_EQ(j["title"], c.title) << what;
    EXPECT_EQ(j["file"], c.file) << what;
    EXPECT_EQ(j["mime"], c.mime) << what;
    EXPECT_EQ(j["size"], 12) << what;
    EXPECT_NEAR(j["created"].get<double>(), static_cast<double>(std::time(nullptr)), 5) << what;
    EXPECT_EQ(j["lines"], nlohmann::json::array()) << what;
    EXPECT_FALSE(j.contains("count")) << what;
    EXPECT_FALSE(j.contains("model")) << what;
    auto p = store::loadProject(j["id"]);
    ASSERT_TRUE(p) << what;
    EXPECT_EQ(store::projectJSON(*p, 0) + "\n", r.body) << what;
    EXPECT_EQ(readTestFile(p->path()), "RIFF....data") << what;
    // Refused cases later in the table expect a count of zero.
    std::filesystem::remove_all(p->dir());
  }
}

// A name of 132 characters gives a title that a later save of the song
// accepts: cut at the word break before the 121st character.
TEST(Upload, LongNameGivesATitleThatCanBeSaved) {
  TestServer s;
  std::string words;  // 13 words of ten characters, then "end"
  for (int i = 0; i < 13; i++) words += "abcdefghi ";
  std::string name = words + "end.mp3";
  for (size_t at; (at = name.find(' ')) != std::string::npos;) name.replace(at, 1, "%20");
  HttpResult r = upload(s, name, "RIFF....data");
  ASSERT_EQ(r.status, 200) << r.body;
  auto p = store::loadProject(nlohmann::json::parse(r.body)["id"]);
  ASSERT_TRUE(p);
  // 119 is eleven groups of ten characters plus the nine letters of the twelfth word; the space
  // after that word is dropped at the cut.
  EXPECT_EQ(p->Title, words.substr(0, 119));
  EXPECT_TRUE(p->validLines());
}

TEST(Upload, EveryAcceptedExtensionRecordsItsType) {
  TestServer s;
  const std::pair<const char*, const char*> table[] = {
      {".mp3", "audio/mp3"},   {".wav", "audio/wav"},   {".m4a", "audio/m4a"},
      {".aac", "audio/aac"},   {".ogg", "audio/ogg"},   {".oga", "audio/ogg"},
      {".flac", "audio/flac"}, {".opus", "audio/opus"}, {".weba", "audio/webm"},
      {".aiff", "audio/aiff"}, {".aif", "audio/aiff"},  {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},   {".mov", "video/mov"},   {".webm", "video/webm"},
      {".mpeg", "video/mpeg"}, {".mpg", "video/mpeg"},
  };
  for (const auto& [ext, mime] : table) {
    HttpResult r = upload(s, std::string("x") + ext, "x");
    ASSERT_EQ(r.status, 200) << ext;
    auto j = nlohmann::json::parse(r.body);
    EXPECT_EQ(j["mime"], mime) << ext;
    EXPECT_EQ(j["file"], std::string("song") + ext) << ext;
  }
  // Extensions must match exactly after lower-casing, so "x.mp3%20", which decodes to a trailing
  // space, is refused too.
  for (const char* other : {"x.mp2", "x.wma", "x.mkv", "x.avi", "x.mp3%20", "x.jpg"}) {
    EXPECT_EQ(upload(s, other, "x").body, kUnsupported) << other;
  }
}

TEST(Upload, EmptyOrBrokenBodyLeavesNoFolder) {
  TestServer s;
  // An empty body reads without an error but stores 0 bytes, which the endpoint answers with the
  // same message as a body too long or cut off.
  HttpResult empty = upload(s, "a.mp3", "");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, kTooLarge);
  EXPECT_EQ(songCount(), 0u);

  // The client promises a megabyte, sends 300 KB and stops sending.
  HttpResult cut = streamRequest(s.port(), streamedUploadHead(s, 1000000, "a.mp3"), 300000, pattern,
                                 /*halfClose=*/true);
  EXPECT_EQ(cut.status, 400);
  EXPECT_EQ(cut.body, kTooLarge);
  EXPECT_EQ(songCount(), 0u);
  // The zero above would also come from a missing projects folder; only the song's own folder may
  // go.
  EXPECT_TRUE(std::filesystem::exists(shell::projectsDir()));
}

TEST(Upload, FolderThatCannotBeMade) {
  TestServer s;
  // A plain file takes the folder's path, so no song folder can be made beneath it, and the error
  // from createProject becomes the reply.
  writeTestFile(shell::projectsDir(), "a file where the folder should be");
  HttpResult r = upload(s, "a.mp3", "abc");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "לא הצלחנו לשמור את הקובץ\n");
}

// Writes 1.2 GB to the temporary folder; the body is generated as it is sent.
TEST(UploadLimit, SixHundredMiBIsStoredOneByteMoreIsNot) {
  TestServer s;
  HttpResult exact =
      streamRequest(s.port(), streamedUploadHead(s, kLimit, "big.wav"), kLimit, pattern);
  ASSERT_EQ(exact.status, 200) << exact.body;
  auto j = nlohmann::json::parse(exact.body);
  EXPECT_EQ(j["size"], kLimit);
  auto p = store::loadProject(j["id"]);
  ASSERT_TRUE(p);
  EXPECT_TRUE(fileMatchesPattern(p->path(), kLimit));
  // Brings the count back to zero for the last check and frees 600 MiB before the second upload.
  std::filesystem::remove_all(p->dir());

  HttpResult over =
      streamRequest(s.port(), streamedUploadHead(s, kLimit + 1, "big.wav"), kLimit + 1, pattern);
  // The endpoint reads at most one byte past the limit; that byte would take its total to
  // 629,145,601, so the copy ends as cut off and what was already written must go.
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, kTooLarge);
  EXPECT_EQ(songCount(), 0u);
}

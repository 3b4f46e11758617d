/*
 * Runs "/media" through a test server with a 1000-byte song file, and checks the HTTP date
 * functions directly. The helpers save a song's record, write its media file and build requests
 * carrying the server's token. The tests go from access and missing songs to ranges, conditional
 * headers, HEAD and empty files, and end with a record changed on disk between two requests.
 * Expected bodies are cut from the same generated bytes that were written, so a wrong offset or
 * length shows.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "shell/folders.h"
#include "store/project.h"
#include "support/test_server.h"
#include "web/file_serving.h"

namespace {

const std::string kID = "0123456789abcdef";

// Multiplying by 7 alone would repeat every 256 bytes; adding `i >> 8` moves each block on by one.
// Byte 0 is 0 and byte 256 is 1, so data read from a wrong multiple of 256 does not pass for the
// right data.
std::string media() {
  std::string s(1000, '\0');
  for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<char>(i * 7 + (i >> 8));
  return s;
}

// A song whose media file holds `data`; gives the file's modification time.
int64_t makeSong(const std::string& id, const std::string& data) {
  store::Project p;
  p.ID = id;
  p.Title = "Song";
  p.File = "song.wav";
  p.Mime = "audio/wav";
  p.Size = static_cast<int64_t>(data.size());
  // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile in
  // a function that returns one.
  EXPECT_TRUE(p.save());
  writeTestFile(p.path(), data);
  // Read after the write, so it is the time of the finished file, which the date tests compare
  // with Last-Modified.
  return platform::fileInfo(p.path())->modified;
}

// The token goes in the query because the route looks for it there and not in a header.
HttpRequest mediaGet(const TestServer& s, const std::string& id,
                     std::vector<std::pair<std::string, std::string>> headers = {},
                     const std::string& method = "GET") {
  HttpRequest r;
  r.method = method;
  r.target = "/media?k=" + s.app.token + "&id=" + id;
  r.headers = std::move(headers);
  return r;
}

}  // namespace

TEST(Media, AccessAndMissingSongs) {
  TestServer s;
  makeSong(kID, media());
  // A record that names a media file which is never written: the song exists, but its media does
  // not.
  store::Project noMedia;
  noMedia.ID = "aaaaaaaa";
  noMedia.File = "song.mp3";
  ASSERT_TRUE(noMedia.save());

  // Takes the whole target, since the cases need tokens and ids that are missing or wrong, which
  // `mediaGet` would fill in.
  auto get = [&](const std::string& target) {
    HttpRequest r;
    r.method = "GET";
    r.target = target;
    return s.send(r);
  };
  // The cases cut the first character off this token or add one to it, so a comparison of just a
  // part of it would be caught. The route checks the token before the id: the 403 cases name a
  // song that exists, and the 404 cases carry the right token.
  const std::string& k = s.app.token;
  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/media?id=" + kID, 403, "forbidden\n"},
      {"/media?k=" + k.substr(1) + "&id=" + kID, 403, "forbidden\n"},
      {"/media?k=" + k + "x&id=" + kID, 403, "forbidden\n"},
      {"/media?k=" + k, 404, "404 page not found\n"},
      {"/media?k=" + k + "&id=ABCDEF0123456789", 404, "404 page not found\n"},
      {"/media?k=" + k + "&id=..%2F..%2Fx", 404, "404 page not found\n"},
      {"/media?k=" + k + "&id=fedcba9876543210", 404, "404 page not found\n"},
      {"/media?k=" + k + "&id=aaaaaaaa", 404, "404 page not found\n"},
      {"/media?k=" + k + "&id=" + kID, 200, media()},
  };
  for (const auto& c : cases) {
    HttpResult r = get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
  // Media of a song removed since is gone too.
  std::filesystem::remove_all(shell::projectsDir() + "/" + kID);
  // The 200 case in the table has already had this song served, so a record or path kept from then
  // must not outlive the folder.
  EXPECT_EQ(get("/media?k=" + k + "&id=" + kID).status, 404);
}

// Ends past the file are clamped: "500-2000" gives 500-999, and a suffix of 5000 gives all 1000
// bytes, still as 206. A range that starts past the end is dropped if another one fits; if none
// fits, or the syntax is bad, the answer is 416. An unknown unit is ignored. Two ranges that add
// up to 2000 bytes, more than the file holds, get the plain file.
TEST(Media, RangesByteForByte) {
  TestServer s;
  const std::string data = media();
  makeSong(kID, data);
  struct Case {
    std::string range;
    int status;
    std::string contentRange, body;
  } cases[] = {
      {"", 200, "", data},
      {"bytes=0-99", 206, "bytes 0-99/1000", data.substr(0, 100)},
      {"bytes=990-", 206, "bytes 990-999/1000", data.substr(990)},
      {"bytes=-10", 206, "bytes 990-999/1000", data.substr(990)},
      {"bytes=-5000", 206, "bytes 0-999/1000", data},
      {"bytes=500-2000", 206, "bytes 500-999/1000", data.substr(500)},
      {"bytes=999-999", 206, "bytes 999-999/1000", data.substr(999)},
      {"Bytes= 10-19 ", 206, "bytes 10-19/1000", data.substr(10, 10)},
      {"bytes=2000-3000, 5-6", 206, "bytes 5-6/1000", data.substr(5, 2)},
      {"bytes=1000-", 416, "bytes */1000", "range not satisfiable\n"},
      {"bytes=-0", 416, "bytes */1000", "range not satisfiable\n"},
      {"bytes=5-3", 416, "bytes */1000", "range not satisfiable\n"},
      {"bytes=abc", 416, "bytes */1000", "range not satisfiable\n"},
      {"bytes=", 416, "bytes */1000", "range not satisfiable\n"},
      {"items=0-5", 200, "", data},
      {"bytes=0-999,0-999", 200, "", data},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    // An empty `range` means no Range header at all, which is a different case from "bytes=" with
    // nothing after it.
    if (!c.range.empty()) h.emplace_back("Range", c.range);
    HttpResult r = s.send(mediaGet(s, kID, h));
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not a thousand binary
    // bytes.
    EXPECT_TRUE(r.body == c.body) << c.range << ": " << r.body.size() << " bytes";
    EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size())) << c.range;
    // A 416 carries an error text in place of the audio, so the media headers are not expected
    // there.
    if (c.status != 416) {
      EXPECT_EQ(r.header("Content-Type"), "audio/wav") << c.range;
      EXPECT_EQ(r.header("Accept-Ranges"), "bytes") << c.range;
    }
  }
}

// The spacing after the commas is uneven on purpose of the case: "0-0, 10-19,-3" must give three
// parts in the order asked, with the suffix written out as 997-999.
TEST(Media, SeveralRangesAsMultipart) {
  TestServer s;
  const std::string data = media();
  makeSong(kID, data);
  HttpResult r = s.send(mediaGet(s, kID, {{"Range", "bytes=0-0, 10-19,-3"}}));
  ASSERT_EQ(r.status, 206);
  std::string type = r.header("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  // The server picks the boundary, so the expected body can be built only after reading it from
  // the reply.
  std::string b = type.substr(prefix.size());
  ASSERT_FALSE(b.empty());
  auto part = [&](const std::string& range, const std::string& bytes) {
    return "--" + b + "\r\nContent-Type: audio/wav\r\nContent-Range: bytes " + range +
           "/1000\r\n\r\n" + bytes + "\r\n";
  };
  std::string want = part("0-0", data.substr(0, 1)) + part("10-19", data.substr(10, 10)) +
                     part("997-999", data.substr(997)) + "--" + b + "--\r\n";
  EXPECT_TRUE(r.body == want);
  // The length counts the boundaries and part headers as well, not just the 14 bytes of audio (1 +
  // 10 + 3).
  EXPECT_EQ(r.header("Content-Length"), std::to_string(want.size()));
}

TEST(Media, ConditionalRequestsAndHead) {
  TestServer s;
  const std::string data = media();
  int64_t mtime = makeSong(kID, data);
  // HTTP dates count whole seconds, so one second less is the nearest earlier date that can be
  // told apart.
  const std::string at = web::httpDate(mtime), before = web::httpDate(mtime - 1),
                    after = web::httpDate(mtime + 60);
  // Tag conditions win over date conditions: "abc" in If-None-Match gives 200 although the date
  // alone would give 304, and "*" in If-Match passes although the date alone would give 412.
  // If-Range needs the exact date, so a later one also gets the whole file and not the range.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body;
  } cases[] = {
      {"not modified since", {{"If-Modified-Since", at}}, 304, ""},
      {"modified since", {{"If-Modified-Since", before}}, 200, data},
      {"unparsable date is ignored", {{"If-Modified-Since", "yesterday"}}, 200, data},
      {"unmodified since", {{"If-Unmodified-Since", at}}, 200, data},
      {"modified after the date", {{"If-Unmodified-Since", before}}, 412, "precondition failed\n"},
      {"none match *", {{"If-None-Match", "*"}}, 304, ""},
      {"none match a tag", {{"If-None-Match", "\"abc\""}, {"If-Modified-Since", at}}, 200, data},
      {"match a tag", {{"If-Match", "\"abc\""}}, 412, "precondition failed\n"},
      {"match *", {{"If-Match", "*"}, {"If-Unmodified-Since", before}}, 200, data},
      {"if-range same date", {{"Range", "bytes=0-9"}, {"If-Range", at}}, 206, data.substr(0, 10)},
      {"if-range older date", {{"Range", "bytes=0-9"}, {"If-Range", before}}, 200, data},
      {"if-range later date", {{"Range", "bytes=0-9"}, {"If-Range", after}}, 200, data},
      {"if-range tag", {{"Range", "bytes=0-9"}, {"If-Range", "\"abc\""}}, 200, data},
  };
  for (const auto& c : cases) {
    HttpResult r = s.send(mediaGet(s, kID, c.headers));
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(r.body == c.body) << c.what << ": " << r.body.size() << " bytes";
    // Expected on every status in the table, 304 and 412 included.
    EXPECT_EQ(r.header("Last-Modified"), at) << c.what;
    if (c.status == 304) {
      EXPECT_EQ(r.header("Content-Length"), "") << c.what;
    }
  }

  // HEAD: the headers of a GET and no body; ranges apply to GET only.
  for (auto headers :
       {std::vector<std::pair<std::string, std::string>>{}, {{"Range", "bytes=0-9"}}}) {
    // Sent as raw text so that the bytes on the wire can be checked. "Connection: close" has the
    // server end the connection after its answer.
    std::string raw =
        rawExchange(s.port(), "HEAD /media?k=" + s.app.token + "&id=" + kID +
                                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) +
                                  (headers.empty() ? "" : "\r\nRange: bytes=0-9") +
                                  "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw;
    EXPECT_NE(raw.find("Content-Length: 1000\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Content-Type: audio/wav\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Accept-Ranges: bytes\r\n"), std::string::npos) << raw;
    // The blank line after the headers must be the last thing sent. The media data ends in another
    // byte, so a body sent by mistake would fail here.
    EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
  }
}

// An empty file has no byte that a range could name, so even a suffix gets 416, where one longer
// than a 1000-byte file is clamped. Without a range the empty file is a normal 200.
TEST(Media, EmptyFile) {
  TestServer s;
  makeSong(kID, "");
  EXPECT_EQ(s.send(mediaGet(s, kID)).status, 200);
  HttpResult r = s.send(mediaGet(s, kID, {{"Range", "bytes=0-"}}));
  EXPECT_EQ(r.status, 416);
  EXPECT_EQ(r.header("Content-Range"), "bytes */0");
  EXPECT_EQ(s.send(mediaGet(s, kID, {{"Range", "bytes=-5"}})).status, 416);
}

// The three forms are the usual one, the older one with a full weekday and two-digit year, where
// 94 is read as 1994, and the C `asctime` one with a space-padded day. The refused dates include a
// day its month lacks, hour 25, a missing zone and trailing text.
TEST(HttpDate, WritesAndReadsTheThreeForms) {
  EXPECT_EQ(web::httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(web::httpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(web::httpDate(1709164800), "Thu, 29 Feb 2024 00:00:00 GMT");
  for (const char* form : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    EXPECT_EQ(web::parseHttpDate(form), 784111777) << form;
  }
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 31 Feb 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 25:00:00 GMT", "Sun, 06 Foo 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 08:49:37 GMT trailing"}) {
    EXPECT_FALSE(web::parseHttpDate(bad)) << bad;
  }
}

// The route keeps what it read of a record while the record stays as it was;
// one rewritten from outside to the same size, its time set back, names
// another file, and that file is served.
TEST(Media, ARecordRewrittenFromOutsideIsReadAgain) {
  TestServer s;
  makeSong(kID, media());
  store::Project p = *store::loadProject(kID);
  // The name has eight characters like "song.wav", so swapping it into the record leaves the
  // record's size unchanged.
  writeTestFile(p.dir() + "/song.wab", "other");
  // Has the route read the record once before it changes; without this request there would be
  // nothing kept to go stale.
  ASSERT_EQ(s.send(mediaGet(s, kID)).body, media());

  std::string record = p.dir() + "/project.json";
  auto text = platform::readFile(record);
  ASSERT_TRUE(text);
  auto at = text->find("song.wav");
  ASSERT_NE(at, std::string::npos);
  auto when = std::filesystem::last_write_time(record);
  writeTestFile(record, text->replace(at, 8, "song.wab"));
  // Must come after the write, which moves the time forward. Size and modification time now both
  // match the old record, so those two alone cannot reveal the change.
  std::filesystem::last_write_time(record, when);
  // The record still gives the size as 1000, yet the reply is the five bytes of the new file.
  EXPECT_EQ(s.send(mediaGet(s, kID)).body, "other");
}

/*
 * Sends lyric files to "/api/import" on a test server and compares the replies, down to the
 * trailing newline. The request helper puts the file in the body and its name and sung language in
 * headers, and another helper builds the tail shared by the simple replies. One test runs a table
 * of formats, refusals and size limits, then looks at the disk; the other reads the summary of
 * richer files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lyrics/import.h"
#include "shell/folders.h"
#include "support/fixtures.h"
#include "support/test_server.h"

namespace {

// The largest lyrics file taken: 2 MiB.
constexpr size_t kTwoMiB = 2 * 1024 * 1024;

// Without `sung` the X-Sung header is left out altogether, not sent empty. `name` goes in as
// given, so a name outside ASCII must come percent-encoded.
HttpResult import(TestServer& s, const std::string& name, const std::string& body,
                  const std::string& sung = "") {
  HttpRequest r;
  r.target = "/api/import";
  r.body = body;
  r.headers = {{"X-Token", s.app.token}, {"X-Name", name}};
  if (!sung.empty()) r.headers.push_back({"X-Sung", sung});
  return s.send(r);
}

// The summary of a file with nothing paired, skipped or left over.
std::string plain(int translations, int stanzas) {
  // Starts with a comma because it continues the object right after the "lines" array, and closes
  // that object.
  return R"(,"translations":)" + std::to_string(translations) + R"(,"words":0,"stanzas":)" +
         std::to_string(stanzas) + R"(,"pairs":0,"sung":"other","skipped":[],"unplaced":0,"tags":{}})" + "\n";
}

}  // namespace

// The two "a.txt" cases sit on either side of the limit: "a\n" and 2097150 newlines make exactly
// 2097152 bytes and pass, one newline more is refused.
TEST(ImportEndpoint, AnswersLinesAndStoresNothing) {
  TestServer s;
  struct Case {
    std::string name, body;
    int status;
    std::string reply;
  } cases[] = {
      {"a.srt", std::string(lyricFixture("srt_two_languages.srt")), 200,
       R"({"title":"","format":"srt","encoding":"utf-8","lines":[{"start":1,"end":3,"text":"Hello world",)"
       R"("trans":"שלום עולם","endSet":true},{"start":3,"end":5,"text":"שלום Hello","endSet":true}])" +
           plain(1, 0)},
      {"%D7%A9%D7%99%D7%A8.lrc", "[ti:A & B]\n[00:02.50]one\n\n[00:05.00]two\n", 200,
       R"({"title":"A \u0026 B","format":"lrc","encoding":"utf-8","lines":[{"start":2.5,"end":3.5,"text":"one"},)"
       R"({"start":5,"end":9,"text":"two","stanza":true}])" + plain(0, 1)},
      {"words.txt", "first\n\nsecond\n", 200,
       R"({"title":"","format":"txt","encoding":"utf-8","lines":[{"start":0,"end":0,"text":"first"},)"
       R"({"start":0,"end":0,"text":"second","stanza":true}])" + plain(0, 1)},
      {"song.mp3", std::string(lyricFixture("binary.bin")), 400,
       "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)\n"},
      {"", "", 400, "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)\n"},
      {"a.txt", "a\n" + std::string(kTwoMiB - 2, '\n'), 200,
       R"({"title":"","format":"txt","encoding":"utf-8","lines":[{"start":0,"end":0,"text":"a"}])" +
           plain(0, 0)},
      {"a.txt", "a\n" + std::string(kTwoMiB - 1, '\n'), 400,
       "הקובץ גדול מדי או שההעלאה נקטעה (עד 2MB)\n"},
  };
  for (const Case& c : cases) {
    HttpResult r = import(s, c.name, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.reply) << c.name;
  }
  // Checked after the whole table, so the imports that succeeded count too.
  EXPECT_FALSE(std::filesystem::exists(shell::projectsDir())) << "an import stores nothing";
}

// What the import did, in the reply: the pairs and which line of them is
// sung (as asked), word times, the file's tags, and the cues skipped with
// the text left outside any cue.
TEST(ImportEndpoint, SaysWhatTheFileHeld) {
  TestServer s;
  // Two lines share the time 1.00 and become one pair. "he" makes the Hebrew line the sung text
  // although "Hello" comes first in the file.
  std::string lrc = "[ar:Artist]\n[al:Album]\n[by:someone]\n[00:01.00]Hello\n[00:01.00]שלום\n"
                    "[00:03.00]<00:03.00>two <00:03.50>words\n";
  HttpResult r = import(s, "a.lrc", lrc, "he");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            R"({"title":"","format":"lrc","encoding":"utf-8","lines":[{"start":1,"end":3,"text":"שלום",)"
            R"("trans":"Hello"},{"start":3,"end":7,"text":"two words","words":[3,3.5]}],)"
            R"("translations":1,"words":1,"stanzas":0,"pairs":1,"sung":"he","skipped":[],"unplaced":0,)"
            R"("tags":{"ar":"Artist","al":"Album"}})"
            "\n");

  std::string srt = "stray\n\n1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 -> x\nlost\n\n"
                    "3\n00:00:05,000 --> 00:00:06,000\nthree\n";
  r = import(s, "a.srt", srt);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(R"("skipped":[8],"unplaced":1)"), std::string::npos) << r.body;
}

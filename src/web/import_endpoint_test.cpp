#include <gtest/gtest.h>

#include <filesystem>

#include "lyrics/import.h"
#include "shell/folders.h"
#include "support/fixtures.h"
#include "support/test_server.h"

namespace {

HttpResult import(TestServer& s, const std::string& name, const std::string& body) {
  HttpRequest r;
  r.target = "/api/import";
  r.body = body;
  r.headers = {{"X-Token", s.app.token}, {"X-Name", name}};
  return s.send(r);
}

}  // namespace

TEST(ImportEndpoint, AnswersLinesAndStoresNothing) {
  TestServer s;
  struct Case {
    std::string name, body;
    int status;
    std::string reply;
  } cases[] = {
      {"a.srt", std::string(lyricFixture("srt_two_languages.srt")), 200,
       R"({"title":"","format":"srt","lines":[{"start":1,"end":3,"text":"Hello world",)"
       R"("trans":"שלום עולם"},{"start":3,"end":5,"text":"שלום Hello"}]})"
       "\n"},
      {"%D7%A9%D7%99%D7%A8.lrc", "[ti:A & B]\n[00:02.50]one\n\n[00:05.00]two\n", 200,
       R"({"title":"A \u0026 B","format":"lrc","lines":[{"start":2.5,"end":3.5,"text":"one"},)"
       R"({"start":5,"end":9,"text":"two","stanza":true}]})"
       "\n"},
      {"words.txt", "first\n\nsecond\n", 200,
       R"({"title":"","format":"txt","lines":[{"start":0,"end":0,"text":"first"},)"
       R"({"start":0,"end":0,"text":"second","stanza":true}]})"
       "\n"},
      {"song.mp3", std::string(lyricFixture("binary.bin")), 400,
       "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)\n"},
      {"", "", 400, "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)\n"},
      {"a.txt", "a\n" + std::string(lyrics::kImportLimit - 2, '\n'), 200,
       R"({"title":"","format":"txt","lines":[{"start":0,"end":0,"text":"a"}]})"
       "\n"},
      {"a.txt", "a\n" + std::string(lyrics::kImportLimit - 1, '\n'), 400,
       "הקובץ גדול מדי או שההעלאה נקטעה (עד 2MB)\n"},
  };
  for (const Case& c : cases) {
    HttpResult r = import(s, c.name, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.reply) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(shell::projectsDir())) << "an import stores nothing";
}

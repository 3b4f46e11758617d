// The export choice "בלי ניקוד" through the real routes: every export kind,
// the print page and the PDF, each with the choice on and off.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "export/export_file.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/shell.h"
#include "support/test_server.h"

namespace {

// Whether `text` holds a Hebrew point, cantillation mark or maqaf, or a
// presentation form of a pointed letter.
bool hasPoints(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = base::utf8::sequenceLength(text, i);
    if (len == 0) {
      i++;
      continue;
    }
    char32_t c = base::utf8::decode(text, i, len);
    if ((c >= 0x0591 && c <= 0x05C7) || (c >= 0xFB1D && c <= 0xFB4E)) return true;
    i += len;
  }
  return false;
}

store::Project pointedSong() {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "שִׁיר הַשַּׁבָּת";
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lang = "he";
  p.Lines = {{1, 3, "שָׁלוֹם עֲלֵיכֶם", "Peace be upon you", false, false, false, {1, 2}},
             {3, 5, "כָּל־הָעָם יִשְׂרָאֵל", "", false, false, false, {3, 4}},
             {10, 12, "בְּרֵאשִׁ֖ית בָּרָ֣א", "\uFB2Aלום", false, false, false, {10, 11}}};
  p.FileTags = {{"ar", "זַמָּר"}};
  EXPECT_TRUE(p.save());
  return p;
}

std::string readFile(const std::string& path) {
  auto r = runShell("cat " + shellQuote(path));
  return r.out;
}

// What a written file says: the text of a Word document's parts, the text
// pdftotext reads from a PDF, else the bytes.
std::string fileText(const std::string& path) {
  if (path.ends_with(".docx")) return runShell("unzip -p " + shellQuote(path) + " word/document.xml 2>&1").out;
  if (path.ends_with(".pdf")) return runShell("pdftotext " + shellQuote(path) + " - 2>&1").out;
  return readFile(path);
}

}  // namespace

TEST(WithoutPoints, EveryExportKindOnAndOff) {
  TestServer s;
  store::Project p = pointedSong();
  for (const exports::Kind& k : exports::kinds()) {
    for (bool plain : {false, true}) {
      nlohmann::json body = {{"id", p.ID}, {"kind", k.name}, {"trans", true}, {"plain", plain}};
      auto r = s.api("/api/export", body.dump());
      ASSERT_EQ(r.status, 200) << k.name << ": " << r.body;
      std::string path = nlohmann::json::parse(r.body)["path"];
      std::string text = fileText(path);
      std::string what = std::string(k.name) + (plain ? " without points" : " with points");
      ASSERT_FALSE(text.empty()) << what;
      EXPECT_EQ(hasPoints(text), !plain) << what << ":\n" << text;
      if (plain && k.name != "pdf") {
        // The words are all there, only bare.
        for (std::string_view word : {"שלום", "כל-העם", "ישראל"}) {
          EXPECT_NE(text.find(word), std::string::npos) << what << ": " << word << "\n" << text;
        }
      }
    }
  }
  // The song keeps its points.
  EXPECT_EQ(store::loadProject(p.ID)->Lines[0].Text, "שָׁלוֹם עֲלֵיכֶם");
}

TEST(WithoutPoints, ThePrintPageAsked) {
  TestServer s;
  store::Project p = pointedSong();
  auto url = [&](bool plain) {
    auto r = s.api("/api/print", nlohmann::json{{"id", p.ID}, {"plain", plain}}.dump());
    return nlohmann::json::parse(r.body)["url"].get<std::string>();
  };
  EXPECT_EQ(url(false).find("plain"), std::string::npos);
  std::string address = url(true);
  EXPECT_NE(address.find("&plain=1&auto=1"), std::string::npos) << address;
  HttpRequest req;
  req.method = "GET";
  req.target = address;
  auto page = s.send(req);
  ASSERT_EQ(page.status, 200);
  size_t song = page.body.find("var song = ");
  ASSERT_NE(song, std::string::npos);
  std::string json = page.body.substr(song, page.body.find('\n', song) - song);
  EXPECT_FALSE(hasPoints(json)) << json;
  EXPECT_NE(json.find("שלום עליכם"), std::string::npos) << json;
  req.target = "/print?k=" + s.app.token + "&id=" + p.ID;
  auto pointed = s.send(req);
  EXPECT_NE(pointed.body.find("שָׁלוֹם"), std::string::npos);
}

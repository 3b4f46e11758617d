// The songbook through the real routes: what "/api/booklet" refuses (with
// nothing written), and the PDF the browser prints and the Word file
// LibreOffice opens, read back page by page.
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/booklet_docx.h"
#include "platform/faults.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/route_matrix.h"
#include "support/shell.h"
#include "support/test_server.h"
#include "web/print_keys.h"

namespace fs = std::filesystem;
namespace faults = platform::faults;

namespace {

// A song of `count` lines in stanzas of `stanza` lines.
// With `trans`, each line has an English translation.
store::Project saveSong(const std::string& title, int count, int stanza = 4, bool trans = false) {
  // The record names a media file that this helper never writes; the booklet tests work from the
  // record alone.
  store::Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lang = "he";
  for (int i = 0; i < count; i++) {
    // Lines follow each other every 3 seconds, and the integer division adds 5 more at each
    // stanza's end: with stanzas of 4, the fourth line ends at 12 and the fifth starts at 17. That
    // pause is the only stanza mark in the record, so `stanza` must exceed `count` to get one
    // unbroken stanza.
    double t = i * 3 + (i / stanza) * 5;
    p.Lines.push_back({t, t + 3, "שורה " + std::to_string(i + 1) + " של " + title,
                       trans ? "Line " + std::to_string(i + 1) + " of " + title : ""});
  }
  EXPECT_TRUE(p.save());
  return p;
}

// Two capitals counted in base 26, so 0 gives "AA", 11 gives "AL" and 27 gives "BB". The fixed
// length keeps one title from being part of another, and `checkBooklet` finds titles by this form.
// Holds for `i` from 0 to 675.
std::string letters(int i) { return std::string{char('A' + i / 26), char('A' + i % 26)}; }

std::vector<store::Project> saveSongs(int n) {
  std::vector<store::Project> out;
  // Among short songs, one of many stanzas over pages, and one whose one
  // stanza is longer than a page; every third with translations.
  for (int i = 0; i < n; i++) {
    // With 12 songs, number 3 gets 70 lines in 18 stanzas and number 7 gets 60 lines in one stanza
    // (1000 is never reached); the others get 6 to 12 lines.
    int count = i % 10 == 3 ? 70 : i % 10 == 7 ? 60 : 6 + i % 7;
    out.push_back(saveSong("Song " + letters(i), count, i % 10 == 7 ? 1000 : 4, i % 3 == 0));
  }
  return out;
}

nlohmann::json order(const std::vector<store::Project>& songs) {
  nlohmann::json ids = nlohmann::json::array(), titles = nlohmann::json::array();
  for (const auto& p : songs) {
    ids.push_back(p.ID);
    titles.push_back(p.Title);
  }
  // Ids and titles pair up by index, so a test that replaces one id must replace the title at the
  // same place if the message is to name the song.
  return {{"ids", ids}, {"titles", titles}, {"name", "Evening of Songs"}, {"date", "2 בינואר 2027"}};
}

std::vector<std::string> pagesOf(const std::string& pdf) {
  auto text = runShell("pdftotext -layout " + shellQuote(pdf) + " - 2>&1");
  EXPECT_EQ(text.code, 0) << text.out;
  std::vector<std::string> pages;
  size_t from = 0;
  // pdftotext ends each page with a form feed, the last one included, so whatever follows the
  // final feed is no page and is dropped.
  for (size_t ff; (ff = text.out.find('\f', from)) != std::string::npos; from = ff + 1) {
    pages.push_back(text.out.substr(from, ff - from));
  }
  return pages;
}

std::vector<std::string> nonEmptyLines(const std::string& page) {
  std::vector<std::string> out;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) out.push_back(line);
  }
  return out;
}

// The checks a reader of the printed booklet makes: the cover names it, the
// contents give each song a page on which that song starts (its title the
// first line, and no other song's title on that page), every page after the
// cover ends with its number, and the credit stands once, on the last page.
void checkBooklet(const std::string& pdf, const std::vector<store::Project>& songs) {
  std::vector<std::string> pages = pagesOf(pdf);
  // The least a booklet can have is a cover, one page of contents and a page for each song: 14 for
  // 12 songs.
  ASSERT_GE(pages.size(), songs.size() + 2);
  EXPECT_NE(pages[0].find("Evening of Songs"), std::string::npos) << pages[0];
  std::map<std::string, int> listed;
  // An entry's line holds the title and the page, on either side.
  std::regex title("Song [A-Z]{2}"), number("(^|[ .])([0-9]+)($|[ .])");
  for (size_t i = 1; i < pages.size() && listed.size() < songs.size(); i++) {
    for (const std::string& line : nonEmptyLines(pages[i])) {
      std::smatch t, n;
      if (!std::regex_search(line, t, title)) continue;
      // The title is cut out and a space put in its place, so a number on either side of it still
      // has the border the pattern asks for. "Song AC .... 5" leaves " .... 5" and gives 5.
      std::string rest = t.prefix().str() + " " + t.suffix().str();
      if (std::regex_search(rest, n, number)) listed[t[0]] = std::stoi(n[2]);
    }
  }
  ASSERT_EQ(listed.size(), songs.size()) << pages[1];
  for (const auto& p : songs) {
    // A title that was not listed reads as 0 here and fails the next check. The two range checks
    // also keep `page - 1` and `page - 2` inside `pages`, since printed numbers count from 1 with
    // the cover as page 1.
    int page = listed[p.Title];
    ASSERT_GE(page, 2) << p.Title;
    ASSERT_LE(page, static_cast<int>(pages.size())) << p.Title;
    auto lines = nonEmptyLines(pages[page - 1]);
    ASSERT_FALSE(lines.empty()) << p.Title;
    EXPECT_NE(lines.front().find(p.Title), std::string::npos)
        << p.Title << " starts page " << page << ":\n" << pages[page - 1];
    // The page before holds the song before (every line names its song), or the contents.
    if (&p != &songs.front()) {
      // A title found here would mean that the song began before its listed page. The first song
      // is left out because the contents before it name it too.
      EXPECT_EQ(pages[page - 2].find(p.Title), std::string::npos) << p.Title;
    }
  }
  for (size_t i = 1; i < pages.size(); i++) {
    auto lines = nonEmptyLines(pages[i]);
    ASSERT_FALSE(lines.empty());
    std::string last = lines.back();
    EXPECT_NE(last.find(std::to_string(i + 1)), std::string::npos) << "page " << i + 1 << ": " << last;
  }
  std::string all;
  for (const auto& p : pages) all += p;
  size_t credit = all.find("tavrinel.com");
  ASSERT_NE(credit, std::string::npos);
  // Searching on from just past the first hit, over all pages joined, finds a second credit
  // wherever it stands.
  EXPECT_EQ(all.find("tavrinel.com", credit + 1), std::string::npos) << "the credit once";
  EXPECT_NE(pages.back().find("tavrinel.com"), std::string::npos) << "at the end";
}

}  // namespace

TEST(BookletEndpoint, RefusalsWriteNothing) {
  TestServer s;
  auto songs = saveSongs(3);
  store::Project gone = saveSong("Gone Song", 4);
  ASSERT_TRUE(store::removeProject(gone.ID));
  // Each body starts from a fresh valid order with a valid kind, so the one change made is the
  // only ground for refusal.
  auto with = [&](std::function<void(nlohmann::json&)> change) {
    nlohmann::json b = order(songs);
    b["kind"] = "docx";
    change(b);
    return b.dump();
  };
  nlohmann::json many = nlohmann::json::array();
  // One id over the limit of 200. The ids also repeat, so the expected message shows that the
  // count is judged before duplicates.
  for (int i = 0; i < 201; i++) many.push_back(songs[i % 3].ID);
  struct Case {
    std::string what, body, message;
  } cases[] = {
      {"no songs", with([](auto& b) { b["ids"] = nlohmann::json::array(); }), "לא נבחרו שירים לשירון"},
      {"an id of no form", with([](auto& b) { b["ids"][1] = "../x"; }), "not found"},
      {"an id of another type", with([](auto& b) { b["ids"][1] = 7; }), "not found"},
      {"a song removed, named",
       with([&](auto& b) {
         b["ids"][2] = gone.ID;
         b["titles"][2] = "Gone Song";
       }),
       "השיר \"Gone Song\" כבר לא נמצא: אולי נמחק. הוציאו אותו מהשירון ונסו שוב."},
      {"a song removed, by its place", with([&](auto& b) {
         // Without titles the message falls back on the place, counted from 1: index 2 is song 3.
         b["ids"][2] = gone.ID;
         b.erase("titles");
       }),
       "השיר מספר 3 בשירון כבר לא נמצא: אולי נמחק. הוציאו אותו מהשירון ונסו שוב."},
      {"a song twice", with([&](auto& b) { b["ids"][2] = songs[0].ID; b["titles"][2] = "Song AA"; }),
       "השיר \"Song AA\" נבחר לשירון פעמיים"},
      {"too many", with([&](auto& b) { b["ids"] = many; }), "אפשר עד 200 שירים בשירון"},
      {"a name too long", with([](auto& b) { b["name"] = std::string(121, 'x'); }),
       "שם השירון ארוך מדי (עד 120 תווים)"},
      {"a kind of no booklet", with([](auto& b) { b["kind"] = "srt"; }), "סוג קובץ לא מוכר"},
  };
  for (const Case& c : cases) {
    for (std::string_view route : {"/api/booklet", "/api/booklet/print"}) {
      // The print route never looks at the kind, so it would accept this body.
      if (route == "/api/booklet/print" && c.what == "a kind of no booklet") continue;
      auto r = s.api(std::string(route), c.body);
      EXPECT_EQ(r.status, 400) << c.what << " " << route;
      EXPECT_EQ(r.body, c.message + "\n") << c.what << " " << route;
    }
  }
  EXPECT_FALSE(fs::exists(shell::outputDir()) && !fs::is_empty(shell::outputDir()));

  // A write that fails leaves no file either.
  for (std::string kind : {"docx", "pdf"}) {
    // Armed only after the songs are saved, since every write and file creation fails until
    // `disarm`.
    faults::arm({faults::kWrite | faults::kCreate, faults::Failure::kNoSpace, "", 0, faults::kAlways});
    auto r = s.api("/api/booklet", with([&](auto& b) { b["kind"] = kind; }));
    faults::disarm();
    EXPECT_EQ(r.status, 400) << kind;
    EXPECT_TRUE(r.body.starts_with("לא הצלחנו")) << r.body;
    EXPECT_TRUE(!fs::exists(shell::outputDir()) || fs::is_empty(shell::outputDir())) << kind;
  }
}

TEST(BookletEndpoint, PrintAddressAndItsPage) {
  TestServer s;
  auto songs = saveSongs(2);
  auto r = s.api("/api/booklet/print", order(songs).dump());
  ASSERT_EQ(r.status, 200) << r.body;
  std::string url = nlohmann::json::parse(r.body)["url"];
  // This address carries the app's token, not a one-time key, which is why the same `url` can be
  // opened again at the end of the test.
  EXPECT_TRUE(url.starts_with("/book?k=" + s.app.token + "&ids=" + songs[0].ID + "," + songs[1].ID))
      << url;
  EXPECT_TRUE(url.ends_with("&auto=1")) << url;
  HttpRequest get;
  get.method = "GET";
  get.target = url;
  auto page = s.send(get);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("\"name\":\"Evening of Songs\""), std::string::npos);
  EXPECT_NE(page.body.find("var song = null;"), std::string::npos);
  // The headless browser's keys: one for "/print" opens no booklet, one for
  // "/book" opens it once and no song's sheet.
  std::string rest = url.substr(url.find("&ids="));
  get.target = "/book?k=" + web::issuePrintKey(s.app) + rest;
  EXPECT_TRUE(isForbidden(s.send(get)));
  std::string key = web::issuePrintKey(s.app, "/book");
  get.target = "/book?k=" + key + rest;
  EXPECT_EQ(s.send(get).status, 200);
  EXPECT_TRUE(isForbidden(s.send(get)));
  // The key before was spent by the successful request, so a new one is needed for the refusal to
  // be about the page it was issued for.
  key = web::issuePrintKey(s.app, "/book");
  get.target = "/print?k=" + key + "&id=" + songs[0].ID;
  EXPECT_TRUE(isForbidden(s.send(get)));
  ASSERT_TRUE(store::removeProject(songs[1].ID));
  get.target = url;
  // The token still admits the request; it is the missing song that turns the answer into 404
  // instead of 403.
  EXPECT_EQ(s.send(get).status, 404);
}

TEST(BookletEndpoint, PdfPagesAsTheContentsSay) {
  TestServer s;
  auto songs = saveSongs(12);
  nlohmann::json b = order(songs);
  b["kind"] = "pdf";
  // Only every third song has translations, so the page numbers are checked with both kinds of
  // song in one booklet.
  b["trans"] = true;
  auto r = s.api("/api/booklet", b.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  auto done = nlohmann::json::parse(r.body);
  EXPECT_EQ(done["name"], "Evening of Songs.pdf");
  checkBooklet(done["path"], songs);
}

TEST(BookletEndpoint, WordPagesAsTheContentsSay) {
  TestServer s;
  auto songs = saveSongs(12);
  nlohmann::json b = order(songs);
  b["kind"] = "docx";
  b["trans"] = true;
  auto r = s.api("/api/booklet", b.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  std::string path = nlohmann::json::parse(r.body)["path"];
  // Both parts come out as one text: the contents field is looked for in it, and so is the
  // footer's page number field.
  std::string xml = runShell("unzip -p " + shellQuote(path) + " word/document.xml word/footer1.xml").out;
  EXPECT_NE(xml.find(" TOC \\o \"1-1\" \\h \\z \\u "), std::string::npos);
  EXPECT_NE(xml.find(" PAGE "), std::string::npos);
  std::string lo = s.home / "lo";
  // LibreOffice writes the PDF into the current folder under the document's own name, hence the
  // `cd`. The profile inside the test's home keeps the run apart from the user's own, and a hang
  // ends after 120 seconds with a code other than 0.
  auto conv = runShell("mkdir -p " + shellQuote(lo) + " && cd " + shellQuote(lo) +
                       " && timeout 120 libreoffice -env:UserInstallation=file://" + s.home.path() +
                       "/profile --headless --convert-to pdf " + shellQuote(path) + " 2>&1");
  ASSERT_EQ(conv.code, 0) << conv.out;
  checkBooklet(lo + "/Evening of Songs.pdf", songs);
}

/*
 * Sends requests to the export, print and open endpoints and to the print page, then checks the
 * replies, the files left on disk and what outside programs make of them. Each test builds its own
 * TestServer first, saves songs straight into the store, posts JSON bodies and reads results back
 * from shell::outputDir(). Some tests run ffmpeg, unzip, pdftotext or Chromium for real, while
 * others put a script or an empty folder on PATH to see what the server starts or how it fails.
 * Exported files pile up within one test, so the order of the requests decides the numbers in the
 * expected names.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/ass.h"
#include "export/text.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "support/test_server.h"

namespace fs = std::filesystem;

namespace {

// The UTF-8 byte order mark. Of the text kinds exported below, only the two VTT ones are expected
// without it.
const std::string kBOM = "\xEF\xBB\xBF";
const std::string kNoPDF =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";

// Saves a song into the test's home and gives it.
store::Project saveSong(std::string title, std::vector<store::Line> lines) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = std::move(title);
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lang = "en";
  p.Lines = std::move(lines);
  // ASSERT_TRUE would not compile here, because it returns void from a function that returns a
  // project. A failed save is recorded as a failure and the test goes on.
  EXPECT_TRUE(p.save());
  return p;
}

std::vector<store::Line> englishLines() {
  // The middle line has no translation, which brings out the fallback to the sung text and the
  // empty second column. The first two lines touch at 3.5 s, while six seconds pass between 6 and
  // 12, so the print page puts the third line in a stanza of its own.
  return {{1, 3.5, "When I find myself in times of trouble", "כשאני מוצא את עצמי בעת צרה"},
          {3.5, 6, "Mother Mary comes to me", ""},
          {12, 15, "Speaking words of wisdom", "ואומרת מילות חוכמה"}};
}

std::string body(const nlohmann::json& v) { return v.dump(); }

}  // namespace

TEST(ExportEndpoint, EachKindWithItsMarkAndLineEnds) {
  TestServer s;
  // The wanted texts are computed from this copy of the song while the table is built, before any
  // request is sent.
  store::Project p = saveSong("Let It Be", englishLines());
  struct Case {
    std::string kind;
    bool trans;
    std::string name, want;
    bool rtl = false;
    // The third SRT export, "Let It Be (3).srt", still names "Let It Be.srt" here and not "(2)".
    // When it is empty, the reply must have no "earlier" member at all.
    std::string earlier = "";  // the file of this kind saved before, offered for replacing
  } cases[] = {
      {"srt", false, "Let It Be.srt", kBOM + exports::toSRT(p, false, false)},
      {"srt", true, "Let It Be (2).srt", kBOM + exports::toSRT(p, true, false), false,
       "Let It Be.srt"},
      {"srt-he", true, "Let It Be - תרגום.srt", kBOM + exports::toSRT(p, false, true)},
      {"srt", true, "Let It Be (3).srt", kBOM + exports::toSRT(p, true, false, true), true,
       "Let It Be.srt"},
      {"vtt", true, "Let It Be.vtt", exports::toVTT(p, true, false)},
      {"vtt-he", false, "Let It Be - תרגום.vtt", exports::toVTT(p, false, true, true), true},
      {"lrc", false, "Let It Be.lrc", kBOM + exports::toLRC(p)},
      {"lrc", true, "Let It Be (2).lrc", kBOM + exports::toLRC(p, true, true), true,
       "Let It Be.lrc"},
      {"elrc", true, "Let It Be - מילים.lrc", kBOM + exports::toELRC(p, true)},
      {"ass", false, "Let It Be.ass", kBOM + exports::toASS(p)},
      {"txt", true, "Let It Be.txt", ""},
  };
  // The cases run in table order in one folder, so the second "srt" becomes "Let It Be (2).srt".
  // Numbers count per full file name: "Let It Be - תרגום.srt" and "Let It Be.vtt" each start
  // without one.
  for (const auto& c : cases) {
    auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", c.kind}, {"trans", c.trans},
                                        {"rtl", c.rtl}}));
    ASSERT_EQ(r.status, 200) << c.kind << r.body;
    auto reply = nlohmann::json::parse(r.body);
    std::string path = shell::outputDir() + "/" + c.name;
    // The reply is compared as text, which also fixes the order of its members and the closing
    // newline.
    EXPECT_EQ(r.body, "{\"name\":" + nlohmann::json(c.name).dump() +
                          ",\"path\":" + nlohmann::json(path).dump() +
                          (c.earlier.empty() ? "" : ",\"earlier\":" + nlohmann::json(c.earlier).dump()) +
                          "}\n");
    std::string data = readTestFile(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
    // may read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    if (c.kind == "txt") {
      std::string plain = exports::toTXT(p, true);
      std::string crlf;
      // Plain text is the one kind with Windows line ends, so "a\nb" from toTXT is expected as
      // "a\r\nb" in the file. The table leaves its wanted text empty because it is built here.
      for (char ch : plain) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      EXPECT_EQ(data, kBOM + crlf);
      EXPECT_NE(data.find("    כשאני"), std::string::npos) << "translation under its line";
    } else {
      EXPECT_EQ(data, c.want) << c.kind;
      EXPECT_EQ(data.find('\r'), std::string::npos) << c.kind;
    }
  }

  // The translation-only file holds the translations, and the sung text where
  // a line has none.
  std::string he = readTestFile(shell::outputDir() + "/Let It Be - תרגום.srt");
  // The newlines on both sides make sure the text fills a whole line of the file.
  EXPECT_NE(he.find("\nכשאני מוצא את עצמי בעת צרה\n"), std::string::npos);
  EXPECT_NE(he.find("\nMother Mary comes to me\n"), std::string::npos);
  EXPECT_EQ(he.find("When I find"), std::string::npos);

  // A real reader of subtitles takes the file.
  auto ff = runShell("ffmpeg -v error -i " + shellQuote(shell::outputDir() + "/Let It Be.srt") +
                     " -f webvtt - 2>&1");
  // With "-v error" ffmpeg prints nothing but errors beside the converted text, so merging the two
  // streams keeps the output readable and still shows why a run failed.
  EXPECT_EQ(ff.code, 0) << ff.out;
  // The file is the first export, made without translations. Its times come back in WebVTT form:
  // 3.5 seconds reads 00:03.500.
  EXPECT_NE(ff.out.find("00:01.000 --> 00:03.500\nWhen I find myself in times of trouble"),
            std::string::npos)
      << ff.out;
  EXPECT_NE(ff.out.find("00:12.000 --> 00:15.000\nSpeaking words of wisdom"), std::string::npos);
}

TEST(ExportEndpoint, DocxAndEmptyTitle) {
  TestServer s;
  // Nothing in this title can serve as a file name, so the export falls back to "שיר".
  store::Project p = saveSong(" ?*. ", englishLines());
  auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", "docx"}, {"trans", true}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(nlohmann::json::parse(r.body)["name"], "שיר.docx");
  std::string data = readTestFile(shell::outputDir() + "/שיר.docx");
  // A .docx file is a ZIP archive, and these four bytes open its first entry. The unzip test below
  // then checks the stored checksum of every member.
  EXPECT_TRUE(data.starts_with("PK\x03\x04"));
  auto t = runShell("unzip -t " + shellQuote(shell::outputDir() + "/שיר.docx") + " 2>&1");
  EXPECT_EQ(t.code, 0) << t.out;
}

TEST(ExportEndpoint, Refusals) {
  TestServer s;
  store::Project p = saveSong("Song", englishLines());
  store::Project empty = saveSong("Empty", {});
  // A kind has to match exactly, so another letter case, a trailing space or a number is refused.
  // An id of the right form with no song behind it gets the Hebrew "song not found", while a
  // malformed or absent id gets the plain "not found".
  struct Case {
    nlohmann::json req;
    std::string want;
  } cases[] = {
      {{{"id", p.ID}, {"kind", "SRT"}}, "סוג קובץ לא מוכר"},
      {{{"id", p.ID}, {"kind", "Docx"}}, "סוג קובץ לא מוכר"},
      {{{"id", p.ID}, {"kind", ""}}, "סוג קובץ לא מוכר"},
      {{{"id", p.ID}, {"kind", "srt "}}, "סוג קובץ לא מוכר"},
      {{{"id", p.ID}, {"kind", 7}}, "סוג קובץ לא מוכר"},
      {{{"id", empty.ID}, {"kind", "srt"}}, "עדיין אין מילים לשמור"},
      {{{"id", "0123456789abcdef"}, {"kind", "srt"}}, "השיר לא נמצא"},
      {{{"id", "../x"}, {"kind", "srt"}}, "not found"},
      {{{"kind", "srt"}}, "not found"},
  };
  for (const auto& c : cases) {
    auto r = s.api("/api/export", body(c.req));
    EXPECT_EQ(r.status, 400) << c.req;
    EXPECT_EQ(r.body, c.want + "\n") << c.req;
  }
  // A body that does not parse leaves the id empty.
  EXPECT_EQ(s.api("/api/export", "{\"id\":").body, "not found\n");
  // No refusal may leave a file behind. is_empty throws for a path that does not exist, so the
  // folder itself has to be there.
  EXPECT_TRUE(fs::is_empty(shell::outputDir()));
}

TEST(ExportEndpoint, OutputFolderThatCannotBeMade) {
  TestServer s;
  store::Project p = saveSong("Song", englishLines());
  // The output folder lies inside Documents in the home, so a regular file of that name keeps it
  // from being created.
  writeTestFile(s.home / "Documents", "a file where the folder should be");
  auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", "srt"}}));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "לא הצלחנו ליצור את התיקייה " + shell::outputDir() + "\n");
}

// Names are reserved by creating the file, so exports at the same moment
// each get a file of their own, and a full set of names replaces nothing.
TEST(ExportEndpoint, NeverReplacesAFile) {
  TestServer s;
  store::Project p = saveSong("Song", englishLines());
  std::vector<std::thread> threads;
  // Sized up front and never resized while the threads run: each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::string> names(8);
  for (size_t i = 0; i < names.size(); i++) {
    threads.emplace_back([&, i] {
      auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", "lrc"}}));
      // A failed request leaves its name empty, and two empty names would shrink the set below.
      if (r.status == 200) names[i] = nlohmann::json::parse(r.body)["name"];
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  // Eight exports must take "Song.lrc" and "Song (2).lrc" to "Song (8).lrc". A name handed out
  // twice would make the set smaller than eight.
  EXPECT_EQ(distinct.size(), names.size());
  EXPECT_TRUE(distinct.count("Song.lrc"));
  EXPECT_TRUE(distinct.count("Song (8).lrc"));
  for (const auto& n : names)
    EXPECT_EQ(readTestFile(shell::outputDir() + "/" + n), kBOM + exports::toLRC(p));

  store::Project q = saveSong("Full", englishLines());
  writeTestFile(shell::outputDir() + "/Full.txt", "old");
  // "Full.txt" and the numbers 2 to 999 make 999 names, which is all the export will try.
  for (int n = 2; n <= 999; n++) {
    writeTestFile(shell::outputDir() + "/Full (" + std::to_string(n) + ").txt", "old");
  }
  // Every free name taken: said so, and not blamed on another program.
  const std::string allTaken = "יש כבר 999 קבצים בשם הזה בתיקייה. מחקו או העבירו כמה מהם ונסו שוב.\n";
  auto r = s.api("/api/export", body({{"id", q.ID}, {"kind", "txt"}}));
  EXPECT_EQ(r.body, allTaken);
  EXPECT_EQ(readTestFile(shell::outputDir() + "/Full (999).txt"), "old");

  // The same for a PDF, whose other failures all give the PDF message.
  writeTestFile(shell::outputDir() + "/Full.pdf", "old");
  for (int n = 2; n <= 999; n++) {
    writeTestFile(shell::outputDir() + "/Full (" + std::to_string(n) + ").pdf", "old");
  }
  // The names run out for a PDF as well, and the user must be told that rather than be sent to the
  // print button as kNoPDF does.
  auto pdf = s.api("/api/export", body({{"id", q.ID}, {"kind", "pdf"}}));
  EXPECT_EQ(pdf.body, allTaken);
  EXPECT_EQ(readTestFile(shell::outputDir() + "/Full (999).pdf"), "old");
  // Eight "Song" files from the threads plus 999 text and 999 PDF names give 2006 entries. One
  // more would be a leftover of a refused export.
  EXPECT_EQ(std::distance(fs::directory_iterator(shell::outputDir()), {}), 8 + 2 * 999)
      << "a failed export leaves no file";
}

TEST(ExportEndpoint, PdfWithoutBrowserLeavesNoFile) {
  TestServer s;
  store::Project p = saveSong("Song", englishLines());
  fs::create_directories(s.home / "nobrowser");
  // PATH now names only an empty folder, so no browser can be found through it.
  ScopedEnv path("PATH", s.home / "nobrowser");
  auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", "pdf"}}));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, kNoPDF + "\n");
  // A name is reserved by creating its file, so a failed print has to remove that file again.
  EXPECT_TRUE(fs::is_empty(shell::outputDir()));
}

// The real browser prints the print page; the PDF holds the title and the
// lines in order, and the footer on every page, clear of the lyrics.
TEST(ExportEndpoint, PdfThroughTheBrowser) {
  TestServer s;
  std::vector<store::Line> lines = englishLines();
  for (int i = 0; i < 80; i++) {
    double t = 20 + i * 3 + (i / 4) * 5;  // stanzas of four
    lines.push_back({t, t + 3, "Line number " + std::to_string(i), "שורה " + std::to_string(i)});
  }
  store::Project p = saveSong("Let It Be", lines);
  auto r = s.api("/api/export", body({{"id", p.ID}, {"kind", "pdf"}, {"trans", true}}));
  ASSERT_EQ(r.status, 200) << r.body;
  std::string path = shell::outputDir() + "/Let It Be.pdf";
  EXPECT_EQ(nlohmann::json::parse(r.body)["path"], path);
  EXPECT_TRUE(readTestFile(path).starts_with("%PDF"));
  // The PDF must stand under its final name with no ".part" file beside it.
  EXPECT_FALSE(fs::exists(path + ".part"));
  auto text = runShell("pdftotext -layout " + shellQuote(path) + " - 2>&1");
  ASSERT_EQ(text.code, 0) << text.out;
  size_t title = text.out.find("Let It Be");
  size_t a = text.out.find("When I find myself");
  size_t b = text.out.find("Mother Mary comes to me");
  size_t c = text.out.find("Speaking words of wisdom");
  size_t z = text.out.find("Line number 79");
  // Only the title and the last line need this check. npos is the largest size_t, so once z is
  // found, c < z shows that c was found too, and the same holds back through b and a.
  ASSERT_NE(title, std::string::npos) << text.out;
  ASSERT_NE(z, std::string::npos) << text.out;
  EXPECT_LT(title, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, z);

  // Per page: the credit's words share one baseline; every other word ends
  // above it.
  auto boxes = runShell("pdftotext -bbox " + shellQuote(path) + " - 2>&1");
  // Captures the top edge, the bottom edge and the text of each word in the -bbox output. The y
  // values grow downwards from the top of the page.
  std::regex word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  int pages = 0;
  for (size_t at = boxes.out.find("<page"); at != std::string::npos; pages++) {
    // Cuts out one page, up to the start of the next. On the last page next is npos, which substr
    // takes as "to the end" and which then ends the loop.
    size_t next = boxes.out.find("<page", at + 1);
    std::string page = boxes.out.substr(at, next == std::string::npos ? next : next - at);
    at = next;
    std::vector<std::tuple<double, double, std::string>> words;
    // Stays negative when the page has no credit, which the assertion after the loop reports.
    double footer = -1;
    for (std::sregex_iterator it(page.begin(), page.end(), word), end; it != end; ++it) {
      words.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]);
      // The address may stand alone or be followed by a quotation mark, which the -bbox output
      // writes as an entity.
      if ((*it)[3] == "tavrinel.com&quot;" || (*it)[3] == "tavrinel.com") {
        footer = std::stod((*it)[1]);
      }
    }
    ASSERT_GE(footer, 0) << "page " << pages << " has the credit";
    for (const auto& [top, bottom, w] : words) {
      // Words whose top lies within half a unit of the address belong to the credit line itself.
      // Any other word must end above that line, so lyrics running into the footer or below it
      // fail.
      if (std::abs(top - footer) > 0.5) {
        EXPECT_LT(bottom, footer) << w << " on page " << pages;
      }
    }
  }
  // The 83 lines are meant to overflow one page, otherwise the footer would not be tested on a
  // following page.
  EXPECT_GE(pages, 2);

  // A second export of the same song takes the next name.
  auto again = s.api("/api/export", body({{"id", p.ID}, {"kind", "pdf"}}));
  // This request leaves out "trans", and still gets "(2)" because the name depends only on the
  // title and the kind.
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(nlohmann::json::parse(again.body)["name"], "Let It Be (2).pdf");
}

TEST(PrintEndpoint, AddressOfThePrintPage) {
  TestServer s;
  store::Project p = saveSong("Song", englishLines());
  auto plain = s.api("/api/print", body({{"id", p.ID}}));
  EXPECT_EQ(plain.body,
            "{\"url\":\"/print?k=" + s.app.token + "\\u0026id=" + p.ID + "\\u0026auto=1\"}\n");
  // "trans=1" appears in the address only when translations were asked for, and stands before
  // "auto=1".
  auto two = s.api("/api/print", body({{"id", p.ID}, {"trans", true}}));
  EXPECT_EQ(nlohmann::json::parse(two.body)["url"],
            "/print?k=" + s.app.token + "&id=" + p.ID + "&trans=1&auto=1");
  auto missing = s.api("/api/print", body({{"id", "0123456789abcdef"}}));
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "השיר לא נמצא\n");
}

TEST(PrintRoute, TokenSongAndTranslationWish) {
  TestServer s;
  // The title tries to close the script element, carries one of the template's own marks, and ends
  // with U+2028, a line separator that older JavaScript did not allow inside a string literal.
  store::Project p = saveSong("</script><b>__TRANS__ & \u2028", englishLines());
  auto get = [&](const std::string& query) {
    HttpRequest req;
    req.method = "GET";
    req.target = "/print?" + query;
    return s.send(req);
  };
  std::string k = "k=" + s.app.token + "&id=" + p.ID;
  EXPECT_EQ(get("id=" + p.ID).status, 403);
  // The token without its first character: part of the token is not enough.
  EXPECT_EQ(get("k=" + s.app.token.substr(1) + "&id=" + p.ID).status, 403);
  // With the right token, an unknown song gives 404 rather than 403.
  auto missing = get("k=" + s.app.token + "&id=0123456789abcdef");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");

  auto page = get(k + "&trans=1");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Cache-Control"), "no-store");
  EXPECT_NE(page.body.find("var wish = true;"), std::string::npos);
  EXPECT_NE(page.body.find("var song = " + store::projectJSON(p, 0) + ";"), std::string::npos);
  // The song's own text is escaped for the script and never filled in.
  EXPECT_NE(page.body.find("\\u003c/script\\u003e\\u003cb\\u003e__TRANS__ \\u0026 \\u2028"),
            std::string::npos);
  // "__TRANS__" is not among these checks because the title holds it, so it rightly remains in the
  // page.
  EXPECT_EQ(page.body.find("__SONG__"), std::string::npos);
  EXPECT_EQ(page.body.find("__EMBLEM__"), std::string::npos);
  EXPECT_EQ(page.body.find("__CREDITJSON__"), std::string::npos);

  // Only the exact value "1" asks for translations. "11" shows that a value merely starting with
  // it does not count.
  for (const char* q : {"", "&trans=true", "&trans=0", "&trans=11"}) {
    EXPECT_NE(get(k + q).body.find("var wish = false;"), std::string::npos) << q;
  }
}

// The print page's script in the real browser: stanzas, columns, directions,
// and every text set as text.
TEST(PrintRoute, BrowserBuildsTheSheet) {
  TestServer s;
  store::Project p = saveSong("<b>Let It Be</b>", englishLines());
  // A Hebrew song with one English line, an eight-second pause between the two lines and no
  // translations.
  store::Project he =
      saveSong("ירושלים של זהב", {{0, 2, "אויר הרים צלול כיין", ""}, {10, 12, "Hello there", ""}});
  auto dom = [&](const store::Project& song, const std::string& query) {
    std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + "/print?k=" +
                      s.app.token + "&id=" + song.ID + query;
    // Chromium refuses to start as root with its sandbox on, which is the usual case inside a
    // container.
    std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    // The virtual time budget lets the page's script finish before the document is dumped, and the
    // timeout ends a browser that hangs. Error output is dropped so that only the document
    // remains.
    std::string html =
        runShell("timeout 60 chromium --headless=new --disable-gpu" + sandbox +
                 " --user-data-dir=" + shellQuote(s.home / "dom") +
                 " --virtual-time-budget=2000 --dump-dom " + shellQuote(url) + " 2>/dev/null")
            .out;
    // What the script built: the title, and the sheet and footer (not the
    // script's own text, which holds the song).
    size_t head = html.find("<title>"), body = html.find("<main");
    size_t end = html.find("<script>", body);
    // When a part is absent the whole document is returned, so the failure message shows what the
    // browser got.
    if (head == std::string::npos || body == std::string::npos || end == std::string::npos) {
      return html;
    }
    // The 8 is the length of the closing title tag, which is kept.
    return html.substr(head, html.find("</title>") + 8 - head) + html.substr(body, end - body);
  };
  std::string two = dom(p, "&trans=1");
  // Markup in a title must come out as visible characters. Had the script set it as HTML, the dump
  // would hold a real bold element here.
  EXPECT_NE(two.find("<title>&lt;b&gt;Let It Be&lt;/b&gt;</title>"), std::string::npos) << two;
  EXPECT_NE(two.find("<h1 dir=\"ltr\">&lt;b&gt;Let It Be&lt;/b&gt;</h1>"), std::string::npos);
  // The line without a translation keeps an empty second span, so the two columns stay in step.
  // The next stanza opens after the six-second pause.
  EXPECT_NE(two.find("<div class=\"st two\"><div class=\"ln\"><span class=\"l\">When I find "
                     "myself in times of trouble</span><span>כשאני מוצא את עצמי בעת "
                     "צרה</span></div><div class=\"ln\"><span class=\"l\">Mother Mary comes to "
                     "me</span><span></span></div></div><div class=\"st two\">"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find("<span id=\"credit\">התמלול נעשה"), std::string::npos);

  std::string one = dom(p, "");
  // "two" is the class of a two-column stanza, and it occurs nowhere in this song's title or
  // lyrics.
  EXPECT_EQ(one.find("two"), std::string::npos);
  EXPECT_EQ(one.find("כשאני"), std::string::npos) << "no translations in one column";
  EXPECT_NE(one.find("<div class=\"ln\" dir=\"ltr\">When I find myself in times of trouble"),
            std::string::npos)
      << one;

  // The wish alone does not make two columns: this song has no translation.
  std::string heb = dom(he, "&trans=1");
  // Direction follows each text by itself: the title and the first line run right to left, the
  // English line left to right.
  EXPECT_NE(heb.find("<h1 dir=\"rtl\">ירושלים של זהב</h1>"), std::string::npos) << heb;
  EXPECT_NE(heb.find("<div class=\"st\"><div class=\"ln\" dir=\"rtl\">אויר הרים צלול כיין</div>"
                     "</div><div class=\"st\"><div class=\"ln\" dir=\"ltr\">Hello there</div>"),
            std::string::npos)
      << heb;
}

TEST(OpenEndpoint, OnlyTheFolderItsFilesAndThreeAddresses) {
  TestServer s;
  std::string bin = s.home / "bin";
  std::string log = s.home / "opened";
  writeLoggingScript(bin + "/xdg-open", log);
  // The script's folder goes in front of the old PATH, so it is found before a real xdg-open while
  // other commands still resolve.
  ScopedEnv path("PATH", bin + ":" + platform::envVar("PATH"));
  std::string out = shell::outputDir();

  // Paths are normalised before they are judged: "//./x/../Song (2).srt" counts as a file directly
  // in the folder, while "/.." leads out and is refused. Files in subfolders, relative paths and
  // another letter case are refused too. An address must match in full, including its final slash.
  // In the last case the refused "url" decides, although the "path" beside it would be allowed.
  struct Case {
    nlohmann::json req;
    std::string opened;  // empty: refused with "forbidden"
  } cases[] = {
      {nlohmann::json::object(), out},
      {{{"path", out + "/Song.srt"}}, out + "/Song.srt"},
      {{{"path", out + "//./x/../Song (2).srt"}}, out + "/Song (2).srt"},
      {{{"path", out + "/"}}, out},
      {{{"path", out + "/sub/Song.srt"}}, ""},
      {{{"path", out + "/.."}}, ""},
      {{{"path", s.home / "Documents/תמלולים/../secret.txt"}}, ""},
      {{{"path", s.home / "documents/תמלולים/Song.srt"}}, ""},
      {{{"path", "Song.srt"}}, ""},
      {{{"path", "/etc/passwd"}}, ""},
      {{{"url", "https://aistudio.google.com/app/apikey"}}, "https://aistudio.google.com/app/apikey"},
      {{{"url", "https://ai.google.dev/gemini-api/terms"}}, "https://ai.google.dev/gemini-api/terms"},
      {{{"url", "https://tavrinel.com/"}}, "https://tavrinel.com/"},
      {{{"url", "https://tavrinel.com"}}, ""},
      {{{"url", "https://aistudio.google.com/app/apikey/"}}, ""},
      {{{"url", "HTTPS://tavrinel.com/"}}, ""},
      {{{"url", "file:///etc/passwd"}}, ""},
      {{{"url", out}, {"path", out}}, ""},
  };
  // Every opening so far, in order. After a refused case the folder itself is
  // opened: an opener the refused case had started would have come first, so
  // the log then shows it.
  std::string openings;
  bool first = true;
  for (const auto& c : cases) {
    auto r = s.api("/api/open", body(c.req));
    if (c.opened.empty()) {
      EXPECT_EQ(r.status, 400) << c.req;
      EXPECT_EQ(r.body, "forbidden\n") << c.req;
      // A request with no body opens the folder, just as the empty object in the first case does.
      ASSERT_EQ(s.api("/api/open").status, 200);
      openings += out + "\n";
      std::string got = awaitLog(log, openings);
      EXPECT_EQ(got, openings) << c.req << " opened something";
      openings = got;  // each case judged on its own
      continue;
    }
    EXPECT_EQ(r.status, 200) << c.req;
    EXPECT_EQ(r.body, "true\n");
    openings += c.opened + "\n";
    std::string got = awaitLog(log, openings);
    EXPECT_EQ(got, openings) << c.req;
    openings = got;
    // Checked for the first case alone, the one that opens the folder itself.
    if (first) {
      EXPECT_TRUE(fs::is_directory(out)) << "the folder is made before opening";
    }
    first = false;
  }
}

// The headless browser that prints a PDF gets the print page's address on
// its command line, which any account can read: the address carries a key
// that opens the page once, within seconds, and never the access token.
TEST(PrintRoute, TheHeadlessBrowserGetsAOneUseKey) {
  // Atomic, so that the clock can be read from another thread while the test moves it forward. It
  // is declared before the server because the clock function holds a reference to it.
  std::atomic<int> secondsOn = 0;
  TestServer s({}, [&] { return std::chrono::steady_clock::now() + std::chrono::seconds(secondsOn); });
  store::Project p = saveSong("Song", englishLines());
  std::string bin = s.home / "bin";
  fs::create_directories(bin);
  std::string args = s.home / "args";
  writeRecorderScript(bin + "/chromium", args);
  // PATH holds only this folder, so the recording script is the one chromium that can be found.
  ScopedEnv path("PATH", bin);
  auto get = [&](const std::string& url) {
    HttpRequest req;
    req.method = "GET";
    // Drops the scheme and host, since a request target starts at the path.
    req.target = url.substr(url.find("/print?"));
    return s.send(req);
  };
  // Exports a PDF and returns the address the browser was given. The old record is removed first
  // so that a stale address cannot be read again, and the export's reply is ignored because only
  // the recorded arguments matter.
  auto printAddress = [&] {
    std::filesystem::remove(args);
    s.api("/api/export", body({{"id", p.ID}, {"kind", "pdf"}}));
    std::string all = readTestFile(args), url;
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
      // find gives npos when the last line has no newline, and min turns that into the end of the
      // text.
      end = std::min(all.find('\n', at), all.size());
      if (all.compare(at, 7, "http://") == 0) url = all.substr(at, end - at);
    }
    return url;
  };

  std::string url = printAddress();
  ASSERT_NE(url.find("/print?k="), std::string::npos) << readTestFile(args);
  EXPECT_EQ(url.find(s.app.token), std::string::npos) << url;
  // The first request spends the key, because takePrintKey erases the entry it matched. The second
  // finds nothing and is refused.
  EXPECT_EQ(get(url).status, 200);
  EXPECT_EQ(get(url).status, 403) << "a used key opens the page again";
  // A key is 48 characters long and follows the first "k=" in the address.
  std::string key = url.substr(url.find("k=") + 2, 48);
  HttpRequest api;
  api.target = "/api/projects";
  api.body = "{}";
  api.headers = {{"X-Token", key}};
  EXPECT_EQ(s.send(api).status, 403) << "the key serves as the token";

  std::string late = printAddress();
  // A key lives for kPrintKeyLife, ten seconds, so eleven seconds later it is dropped before the
  // lookup, although it was never used.
  secondsOn = 11;
  EXPECT_EQ(get(late).status, 403) << "an expired key opens the page";
}

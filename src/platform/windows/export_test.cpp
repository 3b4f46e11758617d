// Exports, the PDF printer and opening files on Windows, through the real
// endpoints. Edge and rundll32 are played by the test program itself
// (stand_in_test.cpp), put where the system looks for them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/pdf.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

namespace platform {
namespace {

// Uses EXPECT rather than ASSERT for the save, because gtest's ASSERT macros return without a
// value and so cannot stand in a function that returns one. A failed save is reported and the test
// goes on with the unsaved project.
store::Project saveSong(const std::string& title) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lang = "he";
  p.Lines = {{1, 3.5, "אויר הרים צלול כיין", "Mountain air clear as wine"},
             {3.5, 6, "Hello there", ""}};
  EXPECT_TRUE(p.save());
  return p;
}

// Copies the test program to `path`, where it stands in for another program.
void placeStandIn(const std::string& path) {
  // An ASSERT here leaves only this helper, not the test that called it. The FALSE passed to
  // CopyFileW lets the copy replace a file already at `path`.
  ASSERT_TRUE(makeDirs(parentPath(path)));
  ASSERT_TRUE(CopyFileW(win::wide(selfPath()).c_str(), win::wide(path).c_str(), FALSE));
}

std::string exportBody(const std::string& id, const std::string& kind) {
  return nlohmann::json{{"id", id}, {"kind", kind}, {"trans", true}}.dump();
}

// The title holds a colon and a question mark, which Windows forbids in file names; the names
// expected below have lost both.
TEST(WindowsExport, FilesWithHebrewNamesInTheDocumentsFolder) {
  TestServer s;
  store::Project p = saveSong("שיר: הבוקר?");
  for (const char* kind : {"srt", "srt-he", "txt", "lrc", "docx"}) {
    auto r = s.api("/api/export", exportBody(p.ID, kind));
    ASSERT_EQ(r.status, 200) << kind << ": " << r.body;
    auto reply = nlohmann::json::parse(r.body);
    std::string path = reply["path"];
    EXPECT_EQ(parentPath(path), shell::outputDir()) << path;
    EXPECT_EQ(baseName(path), reply["name"]);
    // Only the start is compared, because the rest of the name differs with the kind.
    EXPECT_TRUE(std::string(reply["name"]).starts_with("שיר הבוקר")) << reply["name"];
    auto data = readFile(path);
    ASSERT_TRUE(data) << path;
    // A docx is a zip archive and so begins with PK\x03\x04; the text kinds must begin with the
    // UTF-8 byte order mark.
    EXPECT_TRUE(data->starts_with(std::string(kind) == "docx" ? "PK\x03\x04" : "\xEF\xBB\xBF"));
  }
  // The same export again takes the next free name.
  auto again = s.api("/api/export", exportBody(p.ID, "srt"));
  EXPECT_EQ(nlohmann::json::parse(again.body)["name"], "שיר הבוקר (2).srt");
}

TEST(WindowsExport, PdfThroughEdgeFromTheProgramFolder) {
  TestServer s;
  ScopedEnv x86("ProgramFiles(x86)", nullptr);
  ScopedEnv pf("ProgramFiles", (s.home / "Program Files").c_str());
  std::string edge = s.home / "Program Files/Microsoft/Edge/Application/msedge.exe";
  placeStandIn(edge);
  std::string record = s.home / "edge.txt";
  store::Project p = saveSong("שיר");

  {
    ScopedEnv child("LYRAFON_TEST_CHILD", ("print:1000:" + record).c_str());
    auto r = s.api("/api/export", exportBody(p.ID, "pdf"));
    ASSERT_EQ(r.status, 200) << r.body;
    std::string path = shell::outputDir() + "\\שיר.pdf";
    EXPECT_EQ(nlohmann::json::parse(r.body)["path"], path);
    EXPECT_EQ(readFile(path).value_or("").size(), 1000u);
    // The printer was told to write to the .part name, yet the result must stand under the final
    // name with no .part left over.
    EXPECT_EQ(presence(path + ".part"), Presence::kMissing);
    std::vector<std::string> want = {
        "--headless=new",
        "--disable-gpu",
        "--no-first-run",
        "--no-pdf-header-footer",
        "--user-data-dir=" + shell::dataDir() + "\\pdf",
        "--virtual-time-budget=4000",
        "--print-to-pdf=" + path + ".part",
    };
    std::vector<std::string> got = lines(readFile(record).value_or(""));
    // Seven switches and then the address make eight lines. This has to be an ASSERT, since back()
    // on an empty vector is undefined.
    ASSERT_EQ(got.size(), want.size() + 1);
    // The address carries a one-use key of its own, never the token.
    std::string url = got.back();
    got.pop_back();
    EXPECT_EQ(got, want);
    std::string start = "http://127.0.0.1:" + std::to_string(s.port()) + "/print?k=";
    ASSERT_TRUE(url.starts_with(start)) << url;
    // The trans=1 at the end comes from the `trans` flag that exportBody sets.
    EXPECT_TRUE(url.ends_with("&id=" + p.ID + "&trans=1")) << url;
    EXPECT_EQ(url.find(s.app.token), std::string::npos) << url;
  }
  {
    // 999 bytes are no PDF: nothing is left behind.
    ScopedEnv child("LYRAFON_TEST_CHILD", ("print:999:" + record).c_str());
    auto r = s.api("/api/export", exportBody(p.ID, "pdf"));
    EXPECT_EQ(r.status, 400);
    // The whole folder is listed, so a leftover .part or a second numbered PDF would fail too; the
    // one name expected is the PDF from the block above.
    EXPECT_EQ(listDir(shell::outputDir()), std::vector<std::string>{"שיר.pdf"});
  }
}

TEST(WindowsExport, AHangingPrinterIsKilledAtTheLimit) {
  TempHome home;
  std::string edge = home / "msedge.exe";
  placeStandIn(edge);
  std::string target = home / "שיר.pdf";
  ScopedEnv child("LYRAFON_TEST_CHILD", "sleep");
  auto s =
      exports::printWith(edge, "http://127.0.0.1:1/print", target, std::chrono::milliseconds(500));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "timeout");
  EXPECT_EQ(presence(target), Presence::kMissing);
  EXPECT_EQ(presence(target + ".part"), Presence::kMissing);
}

TEST(WindowsOpen, TheOutputFolderItsFilesAndNothingElse) {
  TestServer s;
  std::string bin = s.home / "bin";
  placeStandIn(joinPath(bin, "rundll32.exe"));
  std::string log = s.home / "opened.txt";
  ScopedEnv child("LYRAFON_TEST_CHILD", ("log:" + log).c_str());
  ScopedEnv path("PATH", bin.c_str());
  std::string out = shell::outputDir();
  struct Case {
    nlohmann::json req;
    std::string opened;  // empty: refused
  } cases[] = {
      {nlohmann::json::object(), out},
      {{{"path", out + "\\שיר.srt"}}, out + "\\שיר.srt"},
      {{{"path", out + "/x/../שיר (2).docx"}}, out + "\\שיר (2).docx"},
      {{{"path", out + "\\..\\secret.txt"}}, ""},
      {{{"path", out + "\\sub\\x.srt"}}, ""},
      {{{"path", "C:\\Windows\\notepad.exe"}}, ""},
      {{{"url", "https://aistudio.google.com/app/apikey"}}, "https://aistudio.google.com/app/apikey"},
  };
  // Every opening so far, in order. After a refused case the folder itself is
  // opened: an opener the case had started would have come first.
  std::string openings;
  // Waits for the log to grow to the length of `openings`, so the expected text must be appended
  // before the call. Only length ends the wait: wrong text of equal length comes back at once for
  // the caller to compare. With 200 reads and 50 ms between them, it gives up after about ten
  // seconds.
  auto logged = [&] {
    std::string text;
    for (int i = 0; i < 200 && text.size() < openings.size(); i++) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      text = readFile(log).value_or("");
    }
    return text;
  };
  for (const auto& c : cases) {
    auto r = s.api("/api/open", c.req.dump());
    if (c.opened.empty()) {
      EXPECT_EQ(r.body, "forbidden\n") << c.req;
      // Sent without a path, this request opens the output folder and so leaves a known entry to
      // wait for.
      ASSERT_EQ(s.api("/api/open").status, 200);
      openings += "url.dll,FileProtocolHandler\n" + out + "\n";
      std::string got = logged();
      EXPECT_EQ(got, openings) << c.req << " opened something";
      openings = got;  // each case judged on its own
      continue;
    }
    ASSERT_EQ(r.status, 200) << c.req << r.body;
    // Each opening adds two lines, the handler argument and then the target. For the row with
    // /x/../ the target is the shortened path with backslashes, not the text that was sent.
    openings += "url.dll,FileProtocolHandler\n" + c.opened + "\n";
    std::string got = logged();
    EXPECT_EQ(got, openings) << c.req;
    // The log keeps growing over the cases, so the text really found becomes the base for the next
    // one; otherwise one mismatch would fail every later case.
    openings = got;
  }
}

}  // namespace
}  // namespace platform

// A duet in the designed sheets, as the program writes them and LibreOffice
// and the browser lay them out: the second voice's lines in italics, and
// the voice's name above each line where it changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "shell/ids.h"
#include "store/project.h"
#include "support/shell.h"
#include "support/test_server.h"

namespace {

const char* const kWords[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};

// Everyone, the first voice, the second twice, both, everyone again.
store::Project duetSong() {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "Duet";
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  const int voices[] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; i++) {
    p.Lines.push_back({2.0 * i, 2.0 * i + 2, std::string(kWords[i]) + " line", ""});
    p.Lines.back().Voice = voices[i];
  }
  EXPECT_TRUE(p.save());
  return p;
}

// The labels and lines in reading order, as pdftotext finds them: the
// directional marks around Hebrew taken out, a label's number on either
// side of its word (the page's order is right to left), the words in either
// order of their letters (pdftotext writes some in visual order).
const char* const kSheet[] = {"Alpha", "קול\\s*1|1\\s*קול|לוק\\s*1|1\\s*לוק", "Bravo",
                              "קול\\s*2|2\\s*קול|לוק\\s*2|2\\s*לוק", "Charlie", "Delta",
                              "יחד|דחי", "Echo", "כולם|םלוכ", "Foxtrot"};

void expectInOrder(std::string text, const std::string& what) {
  text = std::regex_replace(text, std::regex("\u202A|\u202B|\u202C|\u202D|\u202E|\u200F|\u200E"), "");
  auto from = text.cbegin();
  for (const char* piece : kSheet) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(from, text.cend(), m, std::regex(piece)))
        << what << ": " << piece << " after " << (from - text.cbegin()) << "\n" << text;
    from = m[0].second;
  }
}

}  // namespace

TEST(Voices, WordAndPrintedSheetsMarkTheSecondVoice) {
  TestServer s;
  store::Project p = duetSong();

  // Word, as LibreOffice reads it: the labels and lines in order, and the
  // italics on exactly the second voice's lines.
  std::string docx = s.exportFile(p.ID, "docx");
  std::string lo = s.home / "lo";
  auto conv = runShell("mkdir -p " + shellQuote(lo) + " && cd " + shellQuote(lo) +
                       " && timeout 120 libreoffice -env:UserInstallation=file://" + s.home.path() +
                       "/profile --headless --convert-to pdf " + shellQuote(docx) +
                       " && timeout 120 libreoffice -env:UserInstallation=file://" + s.home.path() +
                       "/profile --headless --convert-to html " + shellQuote(docx) + " 2>&1");
  ASSERT_EQ(conv.code, 0) << conv.out;
  auto text = runShell("pdftotext -raw " + shellQuote(lo + "/Duet.pdf") + " - 2>&1");
  ASSERT_EQ(text.code, 0) << text.out;
  expectInOrder(text.out, "docx");
  std::string html = readTestFile(lo + "/Duet.html");
  for (const char* w : kWords) {
    std::regex italic("<i>[^<]*" + std::string(w) + "\\s+line");
    bool second = std::string(w) == "Charlie" || std::string(w) == "Delta";
    EXPECT_EQ(std::regex_search(html, italic), second) << w << "\n" << html.substr(0, 6000);
  }

  // The print page through the browser: the same order, and an italic face
  // among the fonts, which a song without the second voice does not use.
  std::string pdf = s.exportFile(p.ID, "pdf");
  auto printed = runShell("pdftotext -raw " + shellQuote(pdf) + " - 2>&1");
  ASSERT_EQ(printed.code, 0) << printed.out;
  expectInOrder(printed.out, "pdf");
  auto fonts = runShell("pdffonts " + shellQuote(pdf) + " 2>&1");
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex("Italic|Oblique"))) << fonts.out;
  ASSERT_TRUE(store::updateProject(p.ID, [](store::Project& q) {
    for (store::Line& l : q.Lines) l.Voice = l.Voice == store::kVoice2 ? store::kVoice1 : l.Voice;
    return base::Status{};
  }));
  auto plain = runShell("pdffonts " + shellQuote(s.exportFile(p.ID, "pdf")) + " 2>&1");
  EXPECT_FALSE(std::regex_search(plain.out, std::regex("Italic|Oblique"))) << plain.out;
}

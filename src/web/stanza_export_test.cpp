// The user's own stanzas reach every lyrics sheet, also for a song timed by
// taps, whose lines follow each other without the pauses that would split it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "export/credit.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/shell.h"
#include "support/test_server.h"

namespace {

const char* const kWords[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};

// Six lines two seconds apart, end to end; stanzas begin at Delta and Foxtrot.
store::Project tappedSong() {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "Stanzas";
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  for (int i = 0; i < 6; i++) {
    p.Lines.push_back({2.0 * i, 2.0 * i + 2, std::string(kWords[i]) + " line", ""});
  }
  p.Lines[3].Stanza = p.Lines[5].Stanza = true;
  EXPECT_TRUE(p.save());
  return p;
}

// The top of each lyric line in a PDF, in the order of kWords.
std::vector<double> lineTops(const std::string& pdf) {
  auto boxes = runShell("pdftotext -bbox " + shellQuote(pdf) + " - 2>&1");
  std::regex word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([A-Za-z]+)</word>");
  std::map<std::string, double> top;
  for (std::sregex_iterator it(boxes.out.begin(), boxes.out.end(), word), end; it != end; ++it) {
    top.emplace((*it)[2], std::stod((*it)[1]));
  }
  std::vector<double> out;
  for (const char* w : kWords) {
    EXPECT_TRUE(top.count(w)) << w << " in " << pdf << "\n" << boxes.out.substr(0, 2000);
    out.push_back(top.count(w) ? top[w] : 0);
  }
  return out;
}

// The gaps above Delta and Foxtrot are clearly wider than every other gap.
void expectStanzaGaps(const std::vector<double>& tops, const std::string& what) {
  double widestInside = 0;
  for (size_t i : {1u, 2u, 4u}) widestInside = std::max(widestInside, tops[i] - tops[i - 1]);
  for (size_t i : {3u, 5u}) {
    EXPECT_GT(tops[i] - tops[i - 1], widestInside * 1.3) << what << ": gap above " << kWords[i];
  }
}

}  // namespace

TEST(Stanzas, TapTimedSongKeepsTheUsersStanzasInEverySheet) {
  TestServer s;
  store::Project p = tappedSong();

  std::string txt = readTestFile(s.exportFile(p.ID, "txt"));
  EXPECT_EQ(txt,
            "\xEF\xBB\xBFStanzas\r\n\r\nAlpha line\r\nBravo line\r\nCharlie line\r\n\r\n"
            "Delta line\r\nEcho line\r\n\r\nFoxtrot line\r\n\r\n" +
                exports::creditLine() + "\r\n");

  // Word: LibreOffice lays the document out as a PDF.
  std::string docx = s.exportFile(p.ID, "docx");
  std::string lo = s.home / "lo";
  auto conv = runShell("mkdir -p " + shellQuote(lo) + " && cd " + shellQuote(lo) +
                       " && timeout 120 libreoffice -env:UserInstallation=file://" + s.home.path() +
                       "/profile --headless --convert-to pdf " + shellQuote(docx) + " 2>&1");
  ASSERT_EQ(conv.code, 0) << conv.out;
  expectStanzaGaps(lineTops(lo + "/Stanzas.pdf"), "docx");

  expectStanzaGaps(lineTops(s.exportFile(p.ID, "pdf")), "pdf");
}

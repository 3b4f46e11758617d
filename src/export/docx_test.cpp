/*
 * Tests the Word export on three levels. The builders' XML is compared as literal strings, so a
 * changed attribute or element order fails even where a reader would accept it. The packed bytes
 * are then written under a temporary home and read back with Python and unzip, which shows that
 * archive and parts are well formed. Last, LibreOffice converts two documents to PDF and pdftotext
 * reports where the words landed, the one check here of bidirectional layout as a reader sees it.
 * The later tests therefore need those programs on the machine.
 */
#include "export/docx.h"

#include <regex>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "export/credit.h"
#include "support/shell.h"
#include "support/temp_home.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The tag patterns passed here include the closing bracket, so "<w:tbl>" does not
// also count a longer name such as "<w:tblPr>".
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

store::Project song(std::string title, std::vector<store::Line> lines) {
  store::Project p;
  p.Title = std::move(title);
  p.Lines = std::move(lines);
  return p;
}

}  // namespace

TEST(XmlEscape, FiveCharactersAndNothingElse) {
  EXPECT_EQ(exports::xmlEscape("a&b'c<d>e\"f"), "a&amp;b&#39;c&lt;d&gt;e&#34;f");
  EXPECT_EQ(exports::xmlEscape("שלום\t;#\n"), "שלום\t;#\n");
  // The input is plain text, never markup: an ampersand that already begins an entity is escaped
  // again, so the reader sees the five typed characters "&amp;".
  EXPECT_EQ(exports::xmlEscape("&amp;"), "&amp;amp;");
  // The literals are split because a hex escape takes every hex digit after it: "\x01b" would be
  // one character. The last three sequences differ only in their final byte: U+FFFF and U+FFFE are
  // dropped, while U+FFFD beside them is legal and stays.
  EXPECT_EQ(exports::xmlEscape("a\x01" "b\x0b\x1f\r\xEF\xBF\xBF" "c\xEF\xBF\xBE\xEF\xBF\xBD"),
            "ab\rc\xEF\xBF\xBD");
}

// A control character typed into a title or a line (the page sends any JSON
// text) must not make the document one that no XML reader accepts.
TEST(BuildDocx, CharactersXmlForbidsAreLeftOut) {
  TempHome home;
  auto bytes =
      exports::buildDocx(song("a\x01" "b", {{0, 1, "c\x0b" "d\xEF\xBF\xBF", "e\x1f" "f"}}), true);
  // ASSERT rather than EXPECT, since the next lines dereference the result.
  ASSERT_TRUE(bytes);
  std::string path = home / "song.docx";
  writeTestFile(path, *bytes);
  // minidom raises on a character XML forbids, which makes the exit code nonzero; "2>&1" brings
  // the traceback into the failure message. Each part holds only one of the two tag names, so one
  // print serves both.
  auto [text, code] = runShell(
      "python3 -c 'import sys, zipfile, xml.dom.minidom\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for n in (\"word/document.xml\", \"docProps/core.xml\"):\n"
      "  d = xml.dom.minidom.parseString(z.read(n))\n"
      "  print(\"|\".join(t.firstChild.data for t in d.getElementsByTagName(\"w:t\") + "
      "d.getElementsByTagName(\"dc:title\") if t.firstChild))\n"
      "' " +
      shellQuote(path) + " 2>&1");
  ASSERT_EQ(code, 0) << text;
  // Title first, then the row's cells in document order: the translation "ef" comes before the
  // sung "cd". The second line is the title in the core properties, which has to be cleaned as
  // well.
  EXPECT_EQ(text, "ab|ef|cd\nab\n");
}

// The first letter decides the direction: "Love" wins over the Hebrew after it, while the digits
// in "123 אהבה" are passed over. Text with no letter at all, even the empty string, counts as
// right to left.
TEST(LinePara, DirectionDecidesBidiAlignmentAndRtlRun) {
  struct Case {
    const char* text;
    const char* align;
    const char* wantAlign;
    bool rtl;
  } cases[] = {
      {"Hello world", "center", "center", false},
      {"שלום עולם", "center", "center", true},
      {"Love אהבה", "right", "left", false},
      {"123 אהבה", "right", "right", true},
      {"123", "right", "right", true},
      {"", "center", "center", true},
  };
  for (const auto& c : cases) {
    std::string p = exports::linePara(c.text, 26, false, "1F2937", c.align, 70);
    // Everything before the first run is the paragraph's properties, compared whole so that an
    // extra or misplaced element fails too.
    std::string head = p.substr(0, p.find("<w:r>"));
    EXPECT_EQ(head, std::string("<w:p><w:pPr>") + (c.rtl ? "<w:bidi/>" : "") +
                        "<w:spacing w:before=\"0\" w:after=\"70\" w:line=\"240\" "
                        "w:lineRule=\"auto\"/><w:jc w:val=\"" + c.wantAlign + "\"/></w:pPr>")
        << c.text;
    EXPECT_EQ(count(p, "<w:rtl/>"), c.rtl ? 1u : 0u) << c.text;
    EXPECT_EQ(count(p, "<w:b/>"), 0u);
  }
  // Weight and size are each written twice because Word takes the second element of each pair
  // (bCs, szCs) for complex script such as Hebrew. Sizes are in half-points, so 44 is 22 pt.
  EXPECT_EQ(exports::run("A&B", 44, true, "0B1D49"),
            "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"David\"/>"
            "<w:b/><w:bCs/><w:color w:val=\"0B1D49\"/><w:sz w:val=\"44\"/>"
            "<w:szCs w:val=\"44\"/></w:rPr><w:t xml:space=\"preserve\">A&amp;B</w:t></w:r>");
}

TEST(DocumentXML, ColumnChoiceAndStanzas) {
  // The first two lines touch at 1 and the third starts 4 after the second ends, so they form two
  // stanzas, of two lines and one.
  std::vector<store::Line> lines = {
      {0, 1, "One", "אחת"}, {1, 2, "Two", ""}, {6, 7, "Three", "שלוש"}};
  std::vector<store::Line> bare = {{0, 1, "One", ""}, {1, 2, "Two", ""}};

  std::string two = exports::documentXML(song("T", lines), true);
  EXPECT_EQ(count(two, "<w:tbl>"), 2u) << "a table per stanza";
  EXPECT_EQ(count(two, "<w:tr>"), 3u);
  // One mark per row: it keeps a line and its translation from being torn apart by a page break.
  EXPECT_EQ(count(two, "<w:cantSplit/>"), 3u);
  EXPECT_NE(two.find("אחת"), std::string::npos);
  // The line without translation has an empty run in its first cell.
  EXPECT_NE(two.find("<w:tc><w:tcPr><w:tcW w:w=\"4953\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr>"
                     "<w:bidi/><w:spacing w:before=\"0\" w:after=\"90\" w:line=\"240\" "
                     "w:lineRule=\"auto\"/><w:jc w:val=\"right\"/></w:pPr><w:r>"),
            std::string::npos);
  // The empty cell is right-aligned and bidi like a Hebrew one, because empty text counts as right
  // to left.
  EXPECT_NE(two.find("<w:t xml:space=\"preserve\"></w:t>"), std::string::npos);
  // Latin sung text: left-aligned, bold, no bidi.
  EXPECT_NE(two.find("<w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
                     "w:hAnsi=\"Arial\" w:cs=\"David\"/><w:b/><w:bCs/><w:color w:val=\"0B1D49\"/>"
                     "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t "
                     "xml:space=\"preserve\">One</w:t>"),
            std::string::npos);
  EXPECT_EQ(count(two, "w:after=\"120\""), 2u) << "a spacer after each table";

  // Either condition alone keeps the sheet in one column: translations present but not asked for,
  // or asked for but absent.
  struct Case {
    std::string doc;
    const char* name;
    size_t lines;
  } cases[] = {{exports::documentXML(song("T", lines), false), "flag clear", 3},
               {exports::documentXML(song("T", bare), true), "no translation", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(count(c.doc, "<w:tbl>"), 0u) << c.name;
    EXPECT_EQ(count(c.doc, "אחת"), 0u) << c.name;
    // The spacing 70 belongs to single-column lines only (the title has 240, the spacers 160), so
    // counting it counts the lines.
    EXPECT_EQ(count(c.doc, "w:after=\"70\""), c.lines) << c.name;
  }
  std::string one = exports::documentXML(song("T", lines), false);
  EXPECT_EQ(count(one, "w:after=\"160\""), 2u) << "a spacer after each stanza";

  // The page is A4 in twips. Its width less the side margins is 11906 - 1000 - 1000 = 9906,
  // exactly two of the 4953 cells above. The closing tags in the pattern pin the section
  // properties as the last thing in the body.
  EXPECT_NE(one.find("<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"
                     "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1000\" "
                     "w:right=\"1000\" w:bottom=\"1200\" w:left=\"1000\" w:header=\"500\" "
                     "w:footer=\"450\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body>"
                     "</w:document>"),
            std::string::npos);
}

// Without lines the title's run is the only one that could carry the right-to-left mark, so the
// counts 0 and 1 speak for the title alone.
TEST(DocumentXML, TitleDirection) {
  std::string en = exports::documentXML(song("Yellow Submarine", {}), false);
  std::string he = exports::documentXML(song("ירושלים של זהב", {}), false);
  std::string head = "<w:body><w:p><w:pPr>";
  EXPECT_NE(en.find(head + "<w:spacing w:before=\"0\" w:after=\"240\""), std::string::npos);
  EXPECT_EQ(count(en, "<w:rtl/>"), 0u);
  EXPECT_NE(he.find(head + "<w:bidi/><w:spacing w:before=\"0\" w:after=\"240\""),
            std::string::npos);
  EXPECT_EQ(count(he, "<w:rtl/>"), 1u);
  EXPECT_NE(he.find("<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
                    "w:hAnsi=\"Arial\" w:cs=\"David\"/><w:b/><w:bCs/><w:color w:val=\"0B1D49\"/>"
                    "<w:sz w:val=\"44\"/>"),
            std::string::npos);
}

TEST(BuildDocx, PackageReadsBackPartByPart) {
  TempHome home;
  store::Project p = song("Rock & \"Roll\" <live>", {{0, 1, "line one", ""}});
  auto bytes = exports::buildDocx(p, false);
  ASSERT_TRUE(bytes);
  std::string path = home / "song.docx";
  writeTestFile(path, *bytes);

  // testzip gives None when every checksum matches, and type 8 is deflate. The date with month and
  // day 0 is how zipfile reads an all-zero date field, so no clock time enters the file.
  auto [names, code] = runShell(
      "python3 -c 'import sys, zipfile, xml.dom.minidom\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "  assert i.compress_type == 8 and i.date_time == (1980, 0, 0, 0, 0, 0)\n"
      "  if i.filename.endswith((\".xml\", \".rels\")): xml.dom.minidom.parseString(z.read(i))\n"
      "  print(i.filename)\n"
      "' " +
      shellQuote(path) + " 2>&1");
  ASSERT_EQ(code, 0) << names;
  EXPECT_EQ(names,
            "[Content_Types].xml\n_rels/.rels\ndocProps/core.xml\nword/_rels/document.xml.rels\n"
            "word/_rels/footer1.xml.rels\nword/document.xml\nword/footer1.xml\n"
            "word/media/emblem.png\n");

  std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                           "word/_rels/document.xml.rels", "word/_rels/footer1.xml.rels",
                           "word/document.xml", "word/footer1.xml"}) {
    // unzip reads names as patterns: brackets need a backslash.
    std::string pattern = std::regex_replace(part, std::regex("\\["), "\\[");
    // Here stderr is not merged in, since a warning from unzip would spoil the comparison of the
    // part's text.
    auto [xml, rc] = runShell("unzip -p " + shellQuote(path) + " '" + pattern + "'");
    EXPECT_EQ(rc, 0) << part;
    EXPECT_TRUE(xml.starts_with(decl)) << part;
    // White space stands only inside text runs (the footer's two spaces).
    std::string between = std::regex_replace(xml, std::regex("preserve\">\\s*</w:t>"), "");
    // With the blank text runs removed, white space between two tags could only be formatting.
    EXPECT_FALSE(std::regex_search(between, std::regex(">\\s+<"))) << part;
    EXPECT_EQ(xml.find('\n'), std::string::npos) << part;
  }
  std::string core = runShell("unzip -p " + shellQuote(path) + " docProps/core.xml").out;
  EXPECT_NE(core.find("<dc:title>Rock &amp; &#34;Roll&#34; &lt;live&gt;</dc:title>"
                      "<dc:creator>Lyrafon של Tavrinel</dc:creator>"),
            std::string::npos)
      << core;
  std::string doc = runShell("unzip -p " + shellQuote(path) + " word/document.xml").out;
  EXPECT_NE(doc.find(">Rock &amp; &#34;Roll&#34; &lt;live&gt;</w:t>"), std::string::npos);
  std::string png = runShell("unzip -p " + shellQuote(path) + " word/media/emblem.png").out;
  // Byte for byte: the image must survive packing, and the shell helper must return binary output
  // whole.
  EXPECT_EQ(png, assets::emblem);
  std::string footer = runShell("unzip -p " + shellQuote(path) + " word/footer1.xml").out;
  EXPECT_NE(footer.find("r:embed=\"rIdEmblem\""), std::string::npos);
  // The credit in runs: the left-to-right pieces isolated and not marked
  // right to left, the others marked right to left; together the credit line.
  std::string credit, runs;
  // U+2066 and U+2069 open and close a left-to-right isolate. They go into the expected runs but
  // not into `credit`, which must equal the plain credit line.
  for (const exports::CreditPart& part : exports::creditParts()) {
    std::string text = part.LeftToRight ? "\u2066" + part.Text + "\u2069" : part.Text;
    credit += part.Text;
    runs += exports::run(text, 18, false, "6B7280");
    EXPECT_EQ(exports::run(text, 18, false, "6B7280").find("<w:rtl/>") == std::string::npos,
              part.LeftToRight)
        << part.Text;
  }
  EXPECT_EQ(credit, exports::creditLine());
  // The pattern runs on to the footer's end, so the credit runs must be adjacent, in order and
  // last.
  EXPECT_NE(footer.find(runs + "</w:p></w:ftr>"), std::string::npos) << footer;
}

// LibreOffice opens the document; its text holds the title, the lines in
// order, the translations beside them and the credit of the footer.
TEST(BuildDocx, LibreOfficeReadsIt) {
  TempHome home;
  store::Project p =
      song("Hallelujah", {{0, 2, "I heard there was a secret chord", "שמעתי שיש אקורד סודי"},
                          {2, 4, "That David played", ""},
                          {9, 11, "Hallelujah, hallelujah", "הללויה"}});
  auto bytes = exports::buildDocx(p, true);
  ASSERT_TRUE(bytes);
  // A Hebrew song with an English translation: each paragraph in its own
  // direction, so the English keeps its punctuation at its end.
  auto duet = exports::buildDocx(
      song("שיר", {{0, 2, "שלום עולם", "Hello, world!"}, {2, 4, "מה שלומך", "How are you?"}}), true);
  ASSERT_TRUE(duet);
  std::string dir = home / "lo";
  writeTestFile(dir + "/song.docx", *bytes);
  writeTestFile(dir + "/duet.docx", *duet);
  // A profile inside the temporary home keeps this run apart from the user's own LibreOffice
  // settings and locks. The commands are chained, so a failed or timed-out conversion gives a
  // nonzero code.
  auto [out, code] =
      runShell("cd '" + dir + "' && timeout 120 libreoffice -env:UserInstallation=file://" +
               home.path() + "/profile --headless --convert-to pdf song.docx duet.docx 2>&1 && " +
               "pdftotext -layout song.pdf - 2>&1");
  ASSERT_EQ(code, 0) << out;
  // As laid out: the mark right after the last word, not a word of its own
  // at the line's left end ("!Hello, world").
  auto [duetBox, duetCode] = runShell("pdftotext -bbox '" + dir + "/duet.pdf' - 2>&1");
  ASSERT_EQ(duetCode, 0) << duetBox;
  EXPECT_NE(duetBox.find(">world!</word>"), std::string::npos) << duetBox;
  EXPECT_NE(duetBox.find(">you?</word>"), std::string::npos) << duetBox;
  // The third lyric line also begins with this word. Were the title missing, this would find that
  // line instead, and the check that the title precedes `a` would fail.
  size_t title = out.find("Hallelujah");
  size_t a = out.find("I heard there was a secret chord");
  size_t b = out.find("That David played");
  size_t c = out.find("Hallelujah, hallelujah");
  ASSERT_NE(title, std::string::npos) << out;
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(b, std::string::npos) << out;
  ASSERT_NE(c, std::string::npos) << out;
  EXPECT_LT(title, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(out.find("Tavrinel"), std::string::npos) << "footer credit";
  EXPECT_NE(out.find(std::string(exports::kSiteHost)), std::string::npos) << "footer credit";

  // The footer as laid out, right to left: the site at the left end, then
  // the dot, then the name with a quotation mark on each side of it, then
  // the Hebrew sentence. Unisolated, the marks land on the wrong sides
  // (Tavrinel" · tavrinel.com" של).
  auto [box, rc] = runShell("pdftotext -bbox '" + dir + "/song.pdf' - 2>&1");
  ASSERT_EQ(rc, 0) << box;
  // Gives the left edge of the first word that matches in full, or -1 when there is none. `word`
  // goes into a regular expression, hence the escaped dots of the site name below.
  auto left = [&](const std::string& word) {
    std::smatch m;
    std::regex re("xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    return std::regex_search(box, m, re) ? std::stod(m[1]) : -1.0;
  };
  double site = left(std::regex_replace(std::string(exports::kSiteHost), std::regex("\\."), "\\."));
  double dot = left("·");
  double name = left("&quot;Tavrinel&quot;");
  double hebrew = left("לש");  // "של", as pdftotext writes it in visual order
  // Only the first position needs a test against -1: each later one must be greater than its
  // predecessor, so a word not found breaks the chain.
  ASSERT_GE(site, 0) << box;
  EXPECT_LT(site, dot) << box;
  EXPECT_LT(dot, name) << box;
  EXPECT_LT(name, hebrew) << box;
}

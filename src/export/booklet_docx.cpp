#include "export/booklet_docx.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "assets/assets.h"
#include "base/utf8.h"
#include "export/docx.h"
#include "export/sheet.h"
#include "export/zip.h"

namespace exports {

namespace {

constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kWP =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kPkgRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kMain =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// Measures in twips. The page is the single-song document's: A4 less its
// margins; a page is filled up to `kRoom`, keeping a line's worth free.
constexpr int kPageHeight = 16838 - 1000 - 1200;
constexpr int kRoom = kPageHeight - 400;
constexpr int kTextWidth = 11906 - 2 * 1000;

// A line of text at `size` half-points, as tall as a generous font makes it:
// 1.4 of the size (Word takes about 1.15 for Arial; David and the fonts
// standing in for it run taller).
int lineHeight(int size) { return size * 14; }

// The lines `text` takes at `size` in `width` twips, at 0.6 of the size a
// code point (Hebrew letters take less).
int wrapped(std::string_view text, int size, int width) {
  int n = static_cast<int>(base::utf8::codePoints(text));
  int per = std::max(1, width / (size * 6));  // size/2 points * 0.6 * 20 twips
  return std::max(1, (n + per - 1) / per);
}

std::string str(std::string_view s) { return std::string(s); }

// One page ends here: the rest goes on the next. A paragraph one point tall
// holds the break, so the new page starts with no room lost to it.
constexpr std::string_view kPageBreak =
    "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/>"
    "</w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>";
constexpr int kBreakHeight = 20;

// The height of one lyric line's paragraph, or of one row of two columns.
// A line's height, with the small label above it where its voice changes.
int lineCost(const store::Project& p, const store::Line& l, bool two) {
  bool labelled = !voiceLabel(p.Lines, static_cast<size_t>(&l - p.Lines.data())).empty();
  int label = labelled ? lineHeight(18) + 20 : 0;
  if (!two) return label + wrapped(l.Text, 26, kTextWidth) * lineHeight(26) + 70;
  int cell = kTextWidth / 2 - 2 * 115;
  int rows = std::max(wrapped(l.Text, 24, cell), wrapped(l.Trans, 24, cell));
  return label + rows * lineHeight(24) + 90;
}
int spacerCost(bool two) { return lineHeight(24) + (two ? 120 : 160); }

std::string fieldRuns(std::string_view instr, std::string_view result) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " +
         str(instr) +
         " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         run(result, 24, false, "1F2937") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string bookmarkName(size_t i) { return "_TocSong" + std::to_string(i + 1); }

// The song's title as the contents find it: a heading of the first level,
// marked by a bookmark that its entry's page number refers to.
std::string headingXML(std::string_view title, size_t i) {
  std::string p = titleXML(title);
  size_t at = p.find("<w:pPr>") + 7;
  p.insert(at, "<w:pStyle w:val=\"Heading1\"/><w:keepNext/>");
  std::string id = std::to_string(i + 1);
  size_t runAt = p.find("<w:r>");
  p.insert(runAt, "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + bookmarkName(i) + "\"/>");
  p.insert(p.rfind("</w:p>"), "<w:bookmarkEnd w:id=\"" + id + "\"/>");
  return p;
}
int headingCost(std::string_view title) { return wrapped(title, 44, kTextWidth) * lineHeight(44) + 240; }

// Lays out the pages as they fill: `add` puts a piece of `cost` on the
// current page, `fits` tells whether it would, `newPage` ends the page.
struct Pages {
  std::string xml;
  int page = 1;
  int used = 0;
  void newPage() {
    xml += kPageBreak;
    page++;
    used = kBreakHeight;
  }
  bool fits(int cost) const { return used + cost <= kRoom; }
  void add(std::string_view piece, int cost) {
    xml += piece;
    used += cost;
  }
};

// One song from the top of a new page: its title, then its stanzas, each
// whole where it fits, else on the next page, else broken between its lines
// with at least two of them on each side of every break.
void addSong(Pages& pages, const store::Project& p, size_t i, bool withTrans) {
  pages.add(headingXML(p.Title, i), headingCost(p.Title));
  bool two = twoColumns(p, withTrans);
  for (const auto& stanza : stanzas(p.Lines)) {
    int cost = spacerCost(two);
    for (const store::Line* l : stanza) cost += lineCost(p, *l, two);
    if (!pages.fits(cost) && cost <= kRoom - kBreakHeight) pages.newPage();
    if (pages.fits(cost)) {
      pages.add(stanzaXML(p, stanza, two), cost);
      continue;
    }
    // Longer than the room left: a run of lines a page.
    size_t from = 0;
    while (from < stanza.size()) {
      size_t to = from;
      int run = 0;
      while (to < stanza.size() &&
             pages.fits(run + lineCost(p, *stanza[to], two) + (to + 1 == stanza.size() ? spacerCost(two) : 0))) {
        run += lineCost(p, *stanza[to], two);
        to++;
      }
      if (to < stanza.size() && stanza.size() - to < 2 && to - from > 2) {
        to--;  // leave two lines for the next page
        run -= lineCost(p, *stanza[to], two);
      }
      if (to - from < 2 && to < stanza.size()) {
        if (pages.used > kBreakHeight) {
          pages.newPage();
          continue;
        }
        to = std::max(to, from + 1);  // a page that holds less than a line: one line anyway
      }
      std::vector<const store::Line*> part(stanza.begin() + from, stanza.begin() + to);
      bool last = to == stanza.size();
      pages.add(stanzaXML(p, part, two), run + (last ? spacerCost(two) : 0));
      from = to;
      if (!last) pages.newPage();
    }
  }
}

std::string coverXML(const Booklet& b) {
  std::string out;
  // The name stands a third of the way down.
  out += "<w:p><w:pPr><w:spacing w:before=\"4200\" w:after=\"0\"/></w:pPr></w:p>";
  out += linePara(b.Name, 64, true, "0B1D49", "center", 360);
  if (!b.Date.empty()) out += linePara(b.Date, 28, false, "4B5563", "center", 0);
  return out;
}

std::string tocEntry(const std::string& title, size_t i, int page, bool first) {
  std::string out =
      "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/><w:bidi/><w:tabs><w:tab w:val=\"end\" "
      "w:leader=\"dot\" w:pos=\"" +
      std::to_string(kTextWidth) +
      "\"/></w:tabs><w:spacing w:before=\"0\" w:after=\"60\"/></w:pPr>";
  if (first) {
    out +=
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
        " TOC \\o \"1-1\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar "
        "w:fldCharType=\"separate\"/></w:r>";
  }
  out += "<w:hyperlink w:anchor=\"" + bookmarkName(i) + "\" w:history=\"1\">";
  out += run(title, 24, false, "1F2937");
  out += "<w:r><w:tab/></w:r>";
  out += fieldRuns("PAGEREF " + bookmarkName(i) + " \\h", std::to_string(page));
  out += "</w:hyperlink></w:p>";
  return out;
}
int tocEntryCost(const std::string& title) { return wrapped(title, 24, kTextWidth - 1500) * lineHeight(24) + 60; }

constexpr std::string_view kContents = "תוכן העניינים";

// The contents from the top of page 2, with `songPages` as each song's page.
void addContents(Pages& pages, const Booklet& b, const std::vector<int>& songPages) {
  pages.add(linePara(kContents, 36, true, "0B1D49", "center", 300), lineHeight(36) + 300);
  for (size_t i = 0; i < b.Songs.size(); i++) {
    int cost = tocEntryCost(b.Songs[i].Title);
    if (!pages.fits(cost)) pages.newPage();
    pages.add(tocEntry(b.Songs[i].Title, i, songPages[i], i == 0), cost);
  }
  pages.add("<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>", lineHeight(24));
}

std::string sectionXML() {
  return "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"
         "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"1000\" w:right=\"1000\" w:bottom=\"1200\" w:left=\"1000\" "
         "w:header=\"500\" w:footer=\"450\" w:gutter=\"0\"/><w:titlePg/><w:bidi/></w:sectPr>";
}

std::string pageNumberFooter() {
  return str(kDecl) + "<w:ftr xmlns:w=\"" + str(kW) + "\">" +
         "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"center\"/>"
         "</w:pPr>" +
         fieldRuns("PAGE", "1") + "</w:p></w:ftr>";
}

std::string stylesXML() {
  return str(kDecl) + "<w:styles xmlns:w=\"" + str(kW) + "\">" +
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
         "w:val=\"Normal\"/></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>"
         "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/></w:style></w:styles>";
}

// Word brings the contents and the page references up to date on opening.
std::string settingsXML() {
  return str(kDecl) + "<w:settings xmlns:w=\"" + str(kW) +
         "\"><w:updateFields w:val=\"true\"/></w:settings>";
}

std::string contentTypes() {
  auto part = [](std::string_view name, std::string_view type) {
    return "<Override PartName=\"" + str(name) + "\" ContentType=\"" + str(type) + "\"/>";
  };
  return str(kDecl) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>" +
         part("/word/document.xml", str(kMain) + "document.main+xml") +
         part("/word/styles.xml", str(kMain) + "styles+xml") +
         part("/word/settings.xml", str(kMain) + "settings+xml") +
         part("/word/footer1.xml", str(kMain) + "footer+xml") +
         part("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml") +
         "</Types>";
}

std::string relationships(std::initializer_list<std::array<std::string_view, 3>> rels) {
  std::string out = str(kDecl) + "<Relationships xmlns=\"" + str(kPkgRels) + "\">";
  for (const auto& [id, type, target] : rels) {
    out += "<Relationship Id=\"" + str(id) + "\" Type=\"" + str(type) + "\" Target=\"" +
           str(target) + "\"/>";
  }
  return out + "</Relationships>";
}

}  // namespace

BookletDocument bookletDocumentXML(const Booklet& b, bool withTrans) {
  // The contents' length does not hang on the numbers in it: lay it out
  // once to count its pages, then the songs after it.
  std::vector<int> songPages(b.Songs.size(), 0);
  Pages contents;
  contents.newPage();
  addContents(contents, b, songPages);

  Pages body;
  body.page = contents.page;
  for (size_t i = 0; i < b.Songs.size(); i++) {
    body.newPage();
    songPages[i] = body.page;
    addSong(body, b.Songs[i], i, withTrans);
  }
  int credit = lineHeight(18) + 360;
  if (!body.fits(credit)) body.newPage();
  body.add(creditPara(), credit);

  BookletDocument doc;
  doc.songPages = songPages;
  doc.xml = str(kDecl) + "<w:document xmlns:w=\"" + str(kW) + "\" xmlns:r=\"" + str(kR) +
            "\" xmlns:wp=\"" + str(kWP) + "\"><w:body>";
  doc.xml.reserve(body.xml.size() + 65536);
  doc.xml += coverXML(b);
  Pages filled;
  filled.newPage();
  addContents(filled, b, songPages);
  doc.xml += filled.xml;
  doc.xml += body.xml;
  doc.xml += sectionXML();
  doc.xml += "</w:body></w:document>";
  return doc;
}

std::expected<std::string, base::Error> buildBookletDocx(const Booklet& b, bool withTrans) {
  constexpr std::string_view kOff = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string officeDocument = str(kOff) + "officeDocument";
  std::string core = str(kPkgRels) + "/metadata/core-properties";
  std::string footer = str(kOff) + "footer", styles = str(kOff) + "styles";
  std::string settings = str(kOff) + "settings", image = str(kOff) + "image";
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", relationships({{"rId1", officeDocument, "word/document.xml"},
                                     {"rId2", core, "docProps/core.xml"}})},
      {"docProps/core.xml",
       str(kDecl) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
           xmlEscape(b.Name) + "</dc:title><dc:creator>Lyrafon של Tavrinel</dc:creator>" +
           "</cp:coreProperties>"},
      {"word/_rels/document.xml.rels",
       relationships({{"rIdFooter", footer, "footer1.xml"},
                      {"rIdStyles", styles, "styles.xml"},
                      {"rIdSettings", settings, "settings.xml"},
                      {"rIdEmblem", image, "media/emblem.png"}})},
      {"word/document.xml", bookletDocumentXML(b, withTrans).xml},
      {"word/styles.xml", stylesXML()},
      {"word/settings.xml", settingsXML()},
      {"word/footer1.xml", pageNumberFooter()},
  };
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    if (auto s = zip.add(name, text); !s) return std::unexpected(s.error());
  }
  if (auto s = zip.add("word/media/emblem.png", assets::emblem); !s) {
    return std::unexpected(s.error());
  }
  return zip.finish();
}

}  // namespace exports

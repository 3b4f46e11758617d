#include "export/docx.h"

#include "assets/assets.h"
#include "export/credit.h"
#include "export/sheet.h"
#include "export/zip.h"

namespace exports {

namespace {

constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Used in two ways: as the namespace of the r: attributes and as the stem of relationship types,
// as in kR + "/footer".
constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPkgRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Text column width in twips: A4 (11906) less both side margins (1000 each),
// split into the two table columns.
constexpr int kColumn = 4953;

// Makes an owned copy of a view so that it can be joined to other strings with +.
std::string str(std::string_view s) { return std::string(s); }

// The paragraph shape: bidi mark, spacing and alignment, then the runs.
std::string para(bool rtl, int after, std::string_view align, std::string_view runs) {
  // `align` and `runs` go in unescaped, so `runs` must be finished markup. The children of w:pPr
  // keep the schema's order: bidi, spacing, jc.
  std::string out = "<w:p><w:pPr>";
  if (rtl) out += "<w:bidi/>";
  // Under the "auto" rule the line value counts 240ths of a line, so 240 is single spacing at any
  // font size.
  out += "<w:spacing w:before=\"0\" w:after=\"" + std::to_string(after) +
         "\" w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"" + str(align) + "\"/></w:pPr>";
  // With empty `runs` the paragraph has no text and acts as a vertical gap, as after each stanza.
  out += runs;
  out += "</w:p>";
  return out;
}

// Escapes nothing, so the arguments must already be valid attribute text. A relative target is
// resolved from the folder of the part that owns the relationships: "footer1.xml" for the document
// means word/footer1.xml.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + str(id) + "\" Type=\"" + str(type) + "\" Target=\"" +
         str(target) + "\"/>";
}

// The defaults go by file extension and the overrides by exact part name. Without its override,
// the document part would count as plain application/xml and not be recognised as a Word document.
// A part of a new kind needs an entry here as well as in the archive.
std::string contentTypes() {
  return str(kDecl) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "</Types>";
}

// The package's entry point: a reader finds the main document through this relationship's type,
// not by the file name.
std::string packageRels() {
  return str(kDecl) + "<Relationships xmlns=\"" + str(kPkgRels) + "\">" +
         relationship("rId1", str(kR) + "/officeDocument", "word/document.xml") +
         relationship("rId2", str(kPkgRels) + "/metadata/core-properties", "docProps/core.xml") +
         "</Relationships>";
}

// The title must arrive escaped; escaping it here too would turn "&amp;" into "&amp;amp;".
std::string coreProps(std::string_view escapedTitle) {
  return str(kDecl) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
         str(escapedTitle) + "</dc:title><dc:creator>Lyrafon של Tavrinel</dc:creator>" +
         "</cp:coreProperties>";
}

// The id is the one that the section properties in `documentXML` use for their footer reference.
std::string documentRels() {
  return str(kDecl) + "<Relationships xmlns=\"" + str(kPkgRels) + "\">" +
         relationship("rIdFooter", str(kR) + "/footer", "footer1.xml") + "</Relationships>";
}

// The image belongs to the footer, so its relationship stands here and not with the document's;
// `footerXML` embeds it by this id.
std::string footerRels() {
  return str(kDecl) + "<Relationships xmlns=\"" + str(kPkgRels) + "\">" +
         relationship("rIdEmblem", str(kR) + "/image", "media/emblem.png") + "</Relationships>";
}

// A paragraph of a table cell in its text's own direction. A left-to-right
// one says so outright: LibreOffice otherwise lays it out right to left, as
// the table is.
std::string cellPara(std::string_view text, bool bold, std::string_view colour) {
  std::string p = linePara(text, 24, bold, colour, "right", 90);
  if (leftToRight(text)) p.insert(p.find("<w:pPr>") + 7, "<w:bidi w:val=\"0\"/>");
  return p;
}

// The runs of `markup` in italics (in the schema's order: after bold, before
// the colour), as the second voice's lines are set.
std::string italic(std::string markup) {
  for (size_t at = markup.find("<w:color "); at != std::string::npos;
       at = markup.find("<w:color ", at + 22)) {
    markup.insert(at, "<w:i/><w:iCs/>");
  }
  return markup;
}

// A line as the sheet sets it: the second voice's in italics.
std::string voiced(const store::Line& l, std::string markup) {
  return store::voiceOf(l) == store::kVoice2 ? italic(std::move(markup)) : markup;
}

// The small label above a line where the voice changes (`voiceLabel`),
// kept on the page of its line.
std::string labelPara(const store::Project& p, const store::Line* l, std::string_view align) {
  std::string_view label = voiceLabel(p.Lines, static_cast<size_t>(l - p.Lines.data()));
  if (label.empty()) return "";
  std::string out = linePara(label, 18, true, "6B7280", align, 20);
  out.insert(out.find("<w:pPr>") + 7, "<w:keepNext/>");
  return out;
}

// One stanza as a borderless, visually right-to-left table: the translation
// in the first (right-hand) cell, the sung text in the second. The table
// properties go in the schema's element order (borders before layout).
std::string stanzaTable(const store::Project& p, const std::vector<const store::Line*>& stanza) {
  std::string cell = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(kColumn) +
                     "\" w:type=\"dxa\"/></w:tcPr>";
  std::string out =
      "<w:tbl><w:tblPr><w:bidiVisual/><w:jc w:val=\"center\"/><w:tblBorders>"
      "<w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
      "<w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/>"
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
  for (int i = 0; i < 2; i++) out += "<w:gridCol w:w=\"" + std::to_string(kColumn) + "\"/>";
  out += "</w:tblGrid>";
  for (const store::Line* l : stanza) {
    // A voice's label has a row of its own above its line's, so that the
    // translation stays level with the line.
    if (std::string label = labelPara(p, l, "right"); !label.empty()) {
      out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
      out += cell + para(true, 0, "right", "") + "</w:tc>" + cell + label + "</w:tc></w:tr>";
    }
    out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    // The translation takes its own direction too: an English one of a Hebrew
    // song keeps its punctuation at its end.
    out += cell + voiced(*l, cellPara(l->Trans, false, "4B5563")) + "</w:tc>";
    out += cell + voiced(*l, cellPara(l->Text, true, "0B1D49")) + "</w:tc>";
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  return out;
}

}  // namespace

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    // Where char is signed, the bytes of a Hebrew letter are negative. The cast in the control
    // test below keeps them from counting as less than 0x20 and being dropped.
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default:
        // XML 1.0 has no place, not even as a reference, for the C0 controls
        // other than tab, line feed and carriage return, nor for U+FFFE and
        // U+FFFF; a document holding one does not open.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        // Looks for the UTF-8 forms EF BF BE and EF BF BF. The length test comes before the third
        // byte is read, so a text that ends in EF BF is not read past its end.
        if (text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
          // Two steps here and one from the loop pass over all three bytes.
          i += 2;
          break;
        }
        out += c;
    }
  }
  return out;
}

std::string run(std::string_view text, int size, bool bold, std::string_view colour) {
  std::string sz = std::to_string(size);
  std::string out = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"David\"/>";
  // Complex script such as Hebrew takes its weight and size from the Cs elements, so each setting
  // is written twice.
  if (bold) out += "<w:b/><w:bCs/>";
  out += "<w:color w:val=\"" + str(colour) + "\"/><w:sz w:val=\"" + sz + "\"/><w:szCs w:val=\"" +
         sz + "\"/>";
  // Tests the raw text, because escaping would add Latin letters such as those of "&amp;".
  if (!leftToRight(text)) out += "<w:rtl/>";
  // Without the preserve mark, spaces at the ends of the text could be lost, among them the
  // footer's run of two spaces.
  out += "</w:rPr><w:t xml:space=\"preserve\">" + xmlEscape(text) + "</w:t></w:r>";
  return out;
}

std::string linePara(std::string_view text, int size, bool bold, std::string_view colour,
                     std::string_view align, int after) {
  bool ltr = leftToRight(text);
  // Only "right" is turned; a centred line stays centred in both directions.
  if (ltr && align == "right") align = "left";
  return para(!ltr, after, align, run(text, size, bold, colour));
}

std::string titleXML(std::string_view title) {
  return linePara(title, 44, true, "0B1D49", "center", 240);
}

bool twoColumns(const store::Project& p, bool withTrans) {
  bool two = false;
  if (withTrans) {
    for (const store::Line& l : p.Lines) two = two || !l.Trans.empty();
  }
  return two;
}

std::string stanzaXML(const store::Project& p, const std::vector<const store::Line*>& stanza,
                      bool two) {
  std::string out;
  if (two) {
    out += stanzaTable(p, stanza);
    out += para(true, 120, "center", "");
  } else {
    for (const store::Line* l : stanza) {
      out += labelPara(p, l, "center");
      out += voiced(*l, linePara(l->Text, 26, false, "1F2937", "center", 70));
    }
    out += para(true, 160, "center", "");
  }
  return out;
}

std::string documentXML(const store::Project& p, bool withTrans) {
  std::string out = str(kDecl) + "<w:document xmlns:w=\"" + str(kW) + "\" xmlns:r=\"" + str(kR) +
                    "\"><w:body>";
  // About 600 bytes of markup a line beside its text: one allocation, not dozens.
  size_t text = 0;
  for (const store::Line& l : p.Lines) text += l.Text.size() + l.Trans.size();
  out.reserve(4096 + text + text / 8 + p.Lines.size() * 600);
  out += titleXML(p.Title);
  bool two = twoColumns(p, withTrans);
  for (const auto& stanza : stanzas(p.Lines)) out += stanzaXML(p, stanza, two);

  out +=
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"
      "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1000\" w:right=\"1000\" w:bottom=\"1200\" w:left=\"1000\" "
      "w:header=\"500\" w:footer=\"450\" w:gutter=\"0\"/><w:bidi/></w:sectPr>";
  out += "</w:body></w:document>";
  return out;
}

std::string footerXML() {
  std::string out = str(kDecl) + "<w:ftr xmlns:w=\"" + str(kW) + "\" xmlns:r=\"" + str(kR) +
                    "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
                    "wordprocessingDrawing\">";
  out += creditPara();
  out += "</w:ftr>";
  return out;
}

std::string creditPara() {
  // Properties go in the schema's element order: the border before the bidi mark.
  std::string out =
      "<w:p><w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"6\" w:space=\"6\" "
      "w:color=\"E5C66E\"/></w:pBdr><w:bidi/><w:spacing w:before=\"120\" w:after=\"0\"/>"
      "<w:jc w:val=\"center\"/></w:pPr>";
  out +=
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
      "<wp:extent cx=\"260000\" cy=\"260000\"/><wp:docPr id=\"1\" name=\"Tavrinel\"/>"
      "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"emblem.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"rIdEmblem\"/><a:stretch><a:fillRect/></a:stretch>"
      "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"260000\" cy=\"260000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
      "</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
      "</w:drawing></w:r>";
  out += run("  ", 18, false, "6B7280");
  // Each left-to-right piece of the credit is a run of its own inside a
  // left-to-right isolate (U+2066 ... U+2069), so that the quotation marks
  // stay around the name in a right-to-left paragraph.
  for (const CreditPart& part : creditParts()) {
    std::string text = part.LeftToRight ? "\u2066" + part.Text + "\u2069" : part.Text;
    out += run(text, 18, false, "6B7280");
  }
  out += "</w:p>";
  return out;
}

std::expected<std::string, base::Error> buildDocx(const store::Project& p, bool withTrans) {
  // Escaped for the core properties only; `documentXML` takes the raw title from `p`, since `run`
  // escapes it there.
  std::string title = xmlEscape(p.Title);
  // The array order is the order in the archive. The names are the paths that the content types
  // and relationships point to, so renaming a part means changing them too.
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", packageRels()},
      {"docProps/core.xml", coreProps(title)},
      {"word/_rels/document.xml.rels", documentRels()},
      {"word/_rels/footer1.xml.rels", footerRels()},
      {"word/document.xml", documentXML(p, withTrans)},
      {"word/footer1.xml", footerXML()},
  };
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    // The first failure ends the build and its error goes to the caller; no partial archive is
    // returned.
    if (auto s = zip.add(name, text); !s) return std::unexpected(s.error());
  }
  // The image goes in as raw bytes, outside the XML parts, and gets its type from the png default.
  if (auto s = zip.add("word/media/emblem.png", assets::emblem); !s) {
    return std::unexpected(s.error());
  }
  return zip.finish();
}

}  // namespace exports

// The Word export: a designed lyrics sheet written directly as Office Open
// XML (WordprocessingML) and packed into a ZIP archive in memory. The title,
// the lyrics in stanzas (one centred column, or with the translation a
// borderless two-column table per stanza; the second voice's lines in
// italics, a small label above each line where the voice changes), and a
// footer with the emblem and the credit line on every page. Every XML part is
// one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/project.h"

namespace exports {

// Escapes & ' < > " for XML text and attribute values and leaves out the
// characters that XML 1.0 does not allow (C0 controls other than tab, line
// feed and carriage return; U+FFFE, U+FFFF); nothing else changes.
std::string xmlEscape(std::string_view text);

// One run in Arial (David for complex script) with the given size in
// half-points, weight and colour ("RRGGBB"); marked right to left when the
// direction test says so.
std::string run(std::string_view text, int size, bool bold, std::string_view colour);

// One paragraph holding one `run`. A left-to-right text turns the alignment
// "right" into "left" and has no bidi mark; a right-to-left text keeps the
// alignment and is a bidi paragraph. `after` is the space after, in twips.
std::string linePara(std::string_view text, int size, bool bold, std::string_view colour,
                     std::string_view align, int after);

// The pieces of a song's sheet, for the document and the booklet alike: the
// title paragraph; whether the lyrics take two columns (`withTrans` and some
// line with a translation); one stanza (or a run of its lines, pointers into
// `p.Lines`) with the spacer after it and the voices' labels in it.
std::string titleXML(std::string_view title);
bool twoColumns(const store::Project& p, bool withTrans);
std::string stanzaXML(const store::Project& p, const std::vector<const store::Line*>& stanza,
                      bool two);

// "word/document.xml". Two columns only when `withTrans` is set and some line
// has a translation.
std::string documentXML(const store::Project& p, bool withTrans);

// "word/footer1.xml": the emblem, two spaces and the credit line.
std::string footerXML();
// The footer's one paragraph; its emblem is the relationship "rIdEmblem".
std::string creditPara();

// The bytes of the .docx file.
std::expected<std::string, base::Error> buildDocx(const store::Project& p, bool withTrans);

}  // namespace exports

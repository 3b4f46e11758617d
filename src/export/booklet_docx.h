// The booklet as a Word document: a cover with its name (and date), a table
// of contents as a TOC field Word updates (its entries written already, with
// each song's page), then every song from a new page as the single-song
// document lays it out (docx.h), the page number in the footer from the
// second page on, and the credit once at the end.
//
// The pages are the writer's own: it keeps a stanza whole on a page when it
// fits, else breaks it between lines leaving two on each side, and ends each
// page with a break of its own, measuring every paragraph generously (in
// fonts wider and taller than the sheet's), so that no word processor needs
// to break a page by itself and the contents' page numbers hold before any
// update.
#pragma once

#include <expected>
#include <string>

#include "base/error.h"
#include "export/booklet.h"

namespace exports {

// "word/document.xml" of the booklet, and the page on which each song starts
// (the cover is page 1).
struct BookletDocument {
  std::string xml;
  std::vector<int> songPages;
};
BookletDocument bookletDocumentXML(const Booklet& b, bool withTrans);

// The bytes of the .docx file.
std::expected<std::string, base::Error> buildBookletDocx(const Booklet& b, bool withTrans);

}  // namespace exports

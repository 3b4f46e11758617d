// The print page's placeholders, filled per request: "__SONG__" (one song's
// record, or null), "__BOOK__" (a booklet, or null) and "__TRANS__" (the
// two-column wish). Each stands once in the template and is replaced once,
// where it stands (never inside a song's own text).
#pragma once

#include <string>
#include <string_view>

namespace web {

std::string fillPrintPage(std::string_view printPage, std::string_view song, std::string_view book,
                          bool trans);

}  // namespace web

/*
 * Fills the print page in one pass over the template: the marks are located, sorted by position,
 * and the text between them is copied with the values put in their places.
 */
#include "web/print_page.h"

#include <algorithm>
#include <array>

namespace web {

std::string fillPrintPage(std::string_view printPage, std::string_view song, std::string_view book,
                          bool trans) {
  struct Slot {
    size_t at;
    std::string_view mark, value;
  };
  std::array<Slot, 3> slots = {Slot{printPage.find("__SONG__"), "__SONG__", song},
                               Slot{printPage.find("__BOOK__"), "__BOOK__", book},
                               Slot{printPage.find("__TRANS__"), "__TRANS__", trans ? "true" : "false"}};
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.at < b.at; });
  std::string out;
  out.reserve(printPage.size() + song.size() + book.size());
  size_t from = 0;
  for (const Slot& s : slots) {
    // A mark absent from the template sorts last, because npos is the largest size_t, and is
    // skipped.
    if (s.at == std::string_view::npos) continue;
    out.append(printPage, from, s.at - from);
    out += s.value;
    from = s.at + s.mark.size();
  }
  out.append(printPage, from);
  return out;
}

}  // namespace web

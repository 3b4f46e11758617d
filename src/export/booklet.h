// A songbook: many songs in one document, in the user's order, each on pages
// of its own after a cover and a table of contents. The songs are the stored
// records, checked as every route checks an id; the sheets are the
// single-song sheets (print page, Word), one after the other.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/project.h"

namespace exports {

inline constexpr size_t kMaxBookletSongs = 200;
inline constexpr size_t kMaxBookletName = 120;  // code points, as a song's title
inline constexpr size_t kMaxBookletDate = 40;   // code points

struct Booklet {
  std::string Name;  // on the cover and in the file's name
  std::string Date;  // under the name on the cover; empty for none
  std::vector<store::Project> Songs;
};

// What the user asked for: the songs' ids in order, and the titles the page
// showed for them (to name a song that is gone; may be empty or shorter).
struct BookletOrder {
  std::vector<std::string> IDs;
  std::vector<std::string> Titles;
  std::string Name;
  std::string Date;
};

// Loads every song of `order`, in its order. Errors, each the user's message:
// no song, more than `kMaxBookletSongs`, an id given twice (named by its
// title), an id `validID` refuses ("not found"), a song that is no longer
// there (named by the title the page showed, else by its place), a record
// that does not read (its error), a name or date too long. A name of white
// space only becomes "שירון".
std::expected<Booklet, base::Error> loadBooklet(const BookletOrder& order);

// The message for a song of the booklet that is no longer there; `named` is
// its title in quotation marks, or its place.
std::string songGone(std::string_view named);

// The booklet as the print page reads it: {"name", "date", "songs": [the
// whole records]}, compact and safe inside a script.
std::string bookletJSON(const Booklet& b);

// The query of the booklet's print page after "k=<key>": the ids joined by
// commas, the name and date escaped, then "&trans=1" and "&plain=1" as asked.
std::string bookletQuery(const BookletOrder& order, bool trans, bool plain);

// The ids of a print page's query ("a,b,c"); empty ones are kept, for
// `loadBooklet` to refuse.
std::vector<std::string> splitIDs(std::string_view joined);

}  // namespace exports

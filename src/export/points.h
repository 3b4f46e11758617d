// Hebrew text without its points: the export choice that writes every sheet,
// text file and booklet the way most singers read Hebrew, while the song
// itself keeps them. The page applies the same rule (points.js); the table
// tests/fixtures/words/without_points.json holds both to one list of cases.
#pragma once

#include <string>
#include <string_view>

#include "store/project.h"

namespace exports {

// `text` without the vowel points and cantillation marks U+0591..U+05C7 (the
// shin and sin dots and the dagesh among them), the letters of the
// presentation forms that carry a point (U+FB1D..U+FB4E, such as U+FB2A
// shin with its dot) turned into the bare letter, and the maqaf (U+05BE)
// written as a hyphen, as unpointed Hebrew is typed. Nothing else changes,
// invalid UTF-8 included.
std::string withoutPoints(std::string_view text);

// The same over everything of `p` an export writes: title, lines and
// translations, and the file tags.
store::Project withoutPoints(const store::Project& p);

}  // namespace exports

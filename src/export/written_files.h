// What the program remembers of the export files it wrote for a song, so that
// a newer export can replace the earlier file of the same kind instead of
// piling up numbered copies. The song's folder keeps it in "exports.json":
// per kind the file that is the song's file of that kind and, when a later
// export was saved beside it, that newer copy; each by its bare name in the
// output folder and a checksum of the bytes written. A file is replaced only
// while both still hold exactly what the program wrote: one the user edited,
// moved or deleted is never touched.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/project.h"

namespace exports {

// The checksum of a file's bytes as the record keeps it.
std::string checksum(std::string_view bytes);
// The same of a file, read in pieces (a PDF is never held whole); empty
// when it cannot be read.
std::string fileChecksum(const std::string& path);

// What becomes of a newly written export file.
struct Settled {
  std::string path;     // where the export now is
  std::string earlier;  // the earlier file it may replace (bare name); empty when none
  bool replaced = false;
};

// Records `path` (a file just written in `dir`, the output folder, holding
// bytes of checksum `sum`) as song `p`'s newest export of `kind`. With
// `replace` it is renamed onto the earlier file of that kind at once, when
// there is one the program wrote and nobody changed since; otherwise it stays
// beside it and `earlier` names the file that `replaceEarlier` would replace.
// A record that cannot be read or written only costs the offer.
Settled settleExport(const store::Project& p, std::string_view kind, const std::string& dir,
                     const std::string& path, const std::string& sum, bool replace);

// Moves song `p`'s newest export of `kind` onto the earlier file, in one
// rename: the earlier file holds the new bytes, the copy's name is gone.
// Gives the earlier file's path. Errors, each the user's message: nothing to
// replace, or either file changed since it was written.
std::expected<std::string, base::Error> replaceEarlier(const store::Project& p,
                                                       std::string_view kind,
                                                       const std::string& dir);

}  // namespace exports

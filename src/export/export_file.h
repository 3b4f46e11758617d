// Saving a song as an export file in the output folder: the kinds of file the
// page offers, how each is written, and the choice of a free name.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "base/error.h"
#include "export/booklet.h"
#include "store/project.h"

namespace exports {

// One kind of export file.
struct Kind {
  std::string_view name;    // as the page asks for it
  std::string_view suffix;  // what follows the base name
  std::string_view ext;     // the extension, dot included
  bool bom;                 // begins with the UTF-8 byte-order mark
  bool crlf;                // lines end in CR LF (they are written with LF)
  // The file's bytes before the mark and line ends are applied; null for
  // "pdf", which the browser prints from the print page. `rtl` asks for
  // subtitle and lyric lines wrapped for players (`rightToLeft`).
  std::expected<std::string, base::Error> (*content)(const store::Project& p, bool trans, bool rtl);
  // What a song needs for the page to offer the kind: "trans" (a line with a
  // translation), "words" (a line with word times), or nothing.
  std::string_view needs = {};
};

// Every kind: "srt", "srt-he", "vtt", "vtt-he", "lrc", "elrc" (word times),
// "ass" (karaoke), "txt", "docx", "pdf".
std::span<const Kind> kinds();

// Whether the kind writes times (subtitles, LRC, karaoke), and so leaves out
// the lines without one and puts the rest in time order (`timedLines`).
bool timedKind(std::string_view kind);

// What the user chose for an export in the export panel.
struct Choices {
  bool trans = false;    // include the translations where the kind has room
  bool rtl = false;      // subtitle and lyric lines wrapped for players (`rightToLeft`)
  bool replace = false;  // write over the earlier file of this song and kind (`settleExport`)
  bool plain = false;    // Hebrew without points and cantillation (`withoutPoints`); the song keeps them
  bool breaks = false;   // the timed kinds fill long gaps with a "♪" line (`withBreaks`)
  double lead = 0;       // seconds a timed kind writes every time earlier (`earlierBy`)
};

// What an export did.
struct Exported {
  std::string path;
  // For the timed kinds: the lines left out for having no time, and the
  // places where the stored order disagreed with the times (line numbers
  // from 1: the first starts after the second).
  size_t untimed = 0;
  std::vector<std::pair<size_t, size_t>> outOfOrder;
  std::string earlier;    // the earlier file of this song and kind it may replace
  bool replaced = false;  // it was written over that earlier file
};

// Writes `p` as the kind named `kind` into the output folder (made when
// missing) and gives the new file's path. The name is the title made safe
// (`fileName`) with the kind's suffix and extension, or the first free
// numbered variant of it; the file is created exclusively, so an export never
// replaces a file, not even one another export made a moment ago. A "pdf" is
// printed from `printURL`, the full address of the song's print page. With
// `trans` the translations are included where the kind has room for them;
// with `rtl` the lines of subtitles and lyrics are wrapped for players; with
// `breaks` a timed kind writes a "♪" line in every instrumental break. The
// file and its name are flushed to the disk before success, so a file the
// page announces survives a power cut. Errors, each the user's message: no
// lines, no folder (with its path), an unknown kind, a timed kind for a song
// none of whose lines has a time yet, every free name taken (the 999 names
// of a title in the folder already), a file that cannot be saved; for "pdf"
// any other failure after the folder gives the PDF message. A failed export
// leaves no file behind. With `choices.replace` the new file, once whole on the
// disk, is renamed onto the earlier file of the same song and kind, when the
// program wrote one that nobody changed since (`settleExport`); else that
// earlier file, if any, is named in `earlier`. With `choices.plain` the file
// holds the song's texts without their points (`withoutPoints`); a "pdf" then
// needs `printURL` to ask for the same ("&plain=1").
std::expected<Exported, base::Error> exportSong(const store::Project& p, std::string_view kind,
                                                const Choices& choices,
                                                const std::string& printURL);

// Writes booklet `b` into the output folder as "pdf" (printed by the browser
// from `printURL`, the full address of the booklet's print page) or "docx",
// under its name made safe (`fileName`) or the first free numbered variant,
// with the same reservation, flushing and messages as `exportSong`. With
// `choices.trans` each song with a translation gets its column; with
// `choices.plain` its texts go without points (a "pdf" needs `printURL` to
// ask the same). A song removed while the browser printed fails the export,
// naming it, and leaves no file.
std::expected<Exported, base::Error> exportBooklet(const Booklet& b, std::string_view kind,
                                                   const Choices& choices,
                                                   const std::string& printURL);
// Takes the first free name in `dir` for `stem` + `ext` (`uniquePath`) by
// creating an empty file there exclusively, as every export does, and gives
// its path: a stream written under it later (a video) keeps the name from
// every other export meanwhile. Errors, each the user's message: every free
// name taken, a file that cannot be made.
std::expected<std::string, base::Error> reserveName(const std::string& dir,
                                                    const std::string& stem,
                                                    const std::string& ext);

}  // namespace exports

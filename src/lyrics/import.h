// Lyric and subtitle files brought into a song: bytes in, lines out. Nothing
// is stored; the caller saves the lines as any edit is saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lyrics/encoding.h"
#include "lyrics/readers.h"
#include "store/project.h"

namespace lyrics {

// The largest file taken (2 MiB); a lyric file is a few kilobytes.
inline constexpr size_t kImportLimit = 2 * 1024 * 1024;

struct Imported {
  std::string Title;   // the file's own title (LRC's [ti:]), "" when it names none
  std::string Format;  // "lrc", "srt", "vtt", or "txt" for lines without times
  Encoding encoding = Encoding::kUtf8;
  std::vector<store::Line> Lines;
  store::Tags Tags;          // an LRC's own ID tags, to keep beside the song
  std::vector<int> Skipped;  // file lines of cues whose times could not be read
  int Unplaced = 0;          // text lines that belong to no cue
  int Pairs = 0;             // LRC lines paired with a translation
};

// Reads a lyric file: decodes its bytes (see `decodeText`), picks the reader
// by what the text holds (`detectFormat`), and gives the lines ready to save:
// timed lines sorted by start (stably), every time rounded to the
// millisecond, with the ends a SubRip or WebVTT file gives kept and marked
// given (EndSet) and the rest filled by the song view's rule (`fillEnds`,
// `tidyEnds` for LRC);
// plain-text lines with zero times in file order. The first line never
// begins a stanza. `sung` picks the sung line of a bilingual LRC's pairs. `name` is the file's name: a ".lrc",
// ".srt" or ".vtt" file holding no timed line is refused rather than read as
// plain text.
//
// Fails, naming the file's line where one is at fault, when the lines break
// the limits of `validLines` (too many lines, a text or translation too long,
// a start past ten hours), and with "הקובץ לא נראה כמו קובץ מילים (LRC, SRT,
// VTT או טקסט)" for a file with no line in any of the formats (empty, blank,
// or binary). A title past the limit is cut, not refused.
std::expected<Imported, base::Error> importLyrics(std::string_view bytes, std::string_view name,
                                                  Sung sung = Sung::kOther);

}  // namespace lyrics

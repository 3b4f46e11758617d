// What a new song's media file may be: the accepted types, the size limit,
// and the title a song gets from its file's name. The page is sent the same
// list and limit (web/page_constants.h), so both check by these alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store {

// The largest media file a song may hold: 600 MiB.
inline constexpr uint64_t kMaxMediaBytes = 600ull * 1024 * 1024;  // 629,145,600 bytes

inline constexpr std::string_view kUnsupportedMedia =
    "סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4";
inline constexpr std::string_view kMediaTooLarge = "הקובץ גדול מדי או שההעלאה נקטעה (עד 600MB)";

// The messages name the limit; they must follow it.
static_assert(kMaxMediaBytes == 600ull * 1024 * 1024 && kMediaTooLarge.ends_with("(עד 600MB)"));

struct MediaType {
  std::string_view ext, mime;
};

// The accepted extensions (lower case, dot included) and the MIME type each
// records, sent as written here.
std::span<const MediaType> mediaTypes();

// The MIME type recorded for `ext` (lower case, dot included); empty when
// the extension is not accepted.
std::string_view mediaType(std::string_view ext);

// The parts of a file name sent with an upload: its extension in lower case
// with the dot ("" when it has none), and the song's title made from the rest
// of its base name (cut to fit, "שיר" when nothing is left).
struct MediaName {
  std::string ext, title;
};
MediaName parseMediaName(std::string_view fileName);

}  // namespace store

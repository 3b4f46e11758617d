/*
 * Matches extensions against one fixed table, and splits a file name into the lowercase extension
 * that lookup needs and a title that is never empty.
 */
#include "store/media_types.h"

#include "base/ascii.h"
#include "platform/folders.h"
#include "store/project.h"

namespace store {

namespace {

constexpr MediaType kMediaTypes[] = {
    {".mp3", "audio/mp3"},   {".wav", "audio/wav"},   {".m4a", "audio/m4a"},
    {".aac", "audio/aac"},   {".ogg", "audio/ogg"},   {".oga", "audio/ogg"},
    {".flac", "audio/flac"}, {".opus", "audio/opus"}, {".weba", "audio/webm"},
    {".aiff", "audio/aiff"}, {".aif", "audio/aiff"},  {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},   {".mov", "video/mov"},   {".webm", "video/webm"},
    {".mpeg", "video/mpeg"}, {".mpg", "video/mpeg"},
};

}  // namespace

std::span<const MediaType> mediaTypes() { return kMediaTypes; }

std::string_view mediaType(std::string_view ext) {
  for (const MediaType& t : kMediaTypes) {
    // The match is exact, so ".MP3" finds nothing unless it is lowered first.
    if (t.ext == ext) return t.mime;
  }
  return {};
}

MediaName parseMediaName(std::string_view fileName) {
  std::string leaf = platform::baseName(std::string(fileName));
  // The last dot splits: "My.Song.MP3" has it at 7, giving ".mp3" and "My.Song"; with no dot, npos
  // keeps the whole leaf as title.
  size_t dot = leaf.rfind('.');
  MediaName n;
  n.ext = dot == std::string::npos ? "" : base::asciiLower(leaf.substr(dot));
  // A long file name is cut, so that the new song can always be saved.
  n.title = fitTitle(std::string_view(leaf).substr(0, dot));
  if (n.title.empty()) n.title = "שיר";
  return n;
}

}  // namespace store

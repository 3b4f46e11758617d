// "/api/upload": a new song from a media file sent raw, its name in "X-Name".
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/json_writer.h"
#include "base/url.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "store/project.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr uint64_t kUploadLimit = 600ull * 1024 * 1024;  // 629,145,600 bytes

constexpr std::string_view kUnsupported =
    "סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4";
constexpr std::string_view kTooLarge = "הקובץ גדול מדי או שההעלאה נקטעה (עד 600MB)";

struct MediaType {
  std::string_view ext, mime;
};
// The accepted extensions (lower case, dot included) and the MIME type each
// records, sent as written here.
constexpr MediaType kMediaTypes[] = {
    {".mp3", "audio/mp3"},   {".wav", "audio/wav"},   {".m4a", "audio/m4a"},
    {".aac", "audio/aac"},   {".ogg", "audio/ogg"},   {".oga", "audio/ogg"},
    {".flac", "audio/flac"}, {".opus", "audio/opus"}, {".weba", "audio/webm"},
    {".aiff", "audio/aiff"}, {".aif", "audio/aiff"},  {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},   {".mov", "video/mov"},   {".webm", "video/webm"},
    {".mpeg", "video/mpeg"}, {".mpg", "video/mpeg"},
};

std::string_view mediaType(std::string_view ext) {
  for (const MediaType& t : kMediaTypes) {
    if (t.ext == ext) return t.mime;
  }
  return {};
}

// How copying the body into the media file ended.
struct Copy {
  enum class End { kDone, kCutOff, kNotWritten } end = End::kDone;
  uint64_t size = 0;  // bytes stored
};

// Copies the body into `file`, reading at most one byte past the limit to
// tell a body of exactly the limit from a longer one. Ends kCutOff when the
// body is too long or broke off, kNotWritten when the disk refused it; the
// rest of a refused body is still read (and dropped), so that the page gets
// the answer rather than a broken connection.
Copy copyBody(Request& req, platform::OutFile& file) {
  std::vector<char> buf(1 << 20);
  Copy c;
  uint64_t seen = 0;
  for (;;) {
    uint64_t room = kUploadLimit + 1 - seen;
    auto n = req.read(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), room)));
    if (!n || seen + *n > kUploadLimit) {
      if (c.end == Copy::End::kDone) c.end = Copy::End::kCutOff;
      return c;
    }
    if (*n == 0) return c;
    seen += *n;
    if (c.end != Copy::End::kDone) continue;
    if (!file.write(buf.data(), *n)) {
      c.end = Copy::End::kNotWritten;
      continue;
    }
    c.size += *n;
  }
}

}  // namespace

base::Status uploadEndpoint(shell::App&, Response& res, Request& req) {
  std::string name = base::url::queryUnescape(req.header("X-Name")).value_or("");
  std::string leaf = platform::baseName(name);
  size_t dot = leaf.rfind('.');
  std::string ext = dot == std::string::npos ? "" : base::asciiLower(leaf.substr(dot));
  std::string_view mime = mediaType(ext);
  if (mime.empty()) return base::fail(std::string(kUnsupported));
  // A long file name is cut, so that the new song can always be saved.
  std::string title = store::fitTitle(std::string_view(leaf).substr(0, dot));
  if (title.empty()) title = "שיר";

  auto p = store::createProject(
      title, ext, mime, [&](platform::OutFile& file) -> std::expected<uint64_t, base::Error> {
        Copy copy = copyBody(req, file);
        if (copy.end == Copy::End::kNotWritten) return base::fail(std::string(store::kNotSaved));
        if (copy.end == Copy::End::kCutOff || copy.size == 0) {
          return base::fail(std::string(kTooLarge));
        }
        return copy.size;
      });
  if (!p) return std::unexpected(p.error());
  reply(res, store::projectJSON(*p, 0));
  return {};
}

}  // namespace web

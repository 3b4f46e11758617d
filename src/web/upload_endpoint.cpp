// "/api/upload": a new song from a media file sent raw, its name in "X-Name".
#include <optional>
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

// Copies the body into `file`, reading at most one byte past the limit to
// tell a body of exactly the limit from a longer one. Gives the number of
// bytes stored, or nothing when the body is too long, broke off or could not
// be written.
std::optional<uint64_t> copyBody(Request& req, platform::OutFile& file) {
  std::vector<char> buf(1 << 20);
  uint64_t copied = 0;
  for (;;) {
    uint64_t room = kUploadLimit + 1 - copied;
    auto n = req.read(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), room)));
    if (!n) return std::nullopt;
    if (*n == 0) return copied;
    if (copied + *n > kUploadLimit) return std::nullopt;
    if (!file.write(buf.data(), *n)) return std::nullopt;
    copied += *n;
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
  std::string title = leaf.substr(0, dot);
  if (title.empty()) title = "שיר";

  auto p = store::createProject(
      title, ext, mime, [&](platform::OutFile& file) -> std::expected<uint64_t, base::Error> {
        std::optional<uint64_t> size = copyBody(req, file);
        if (!size || *size == 0) return base::fail(std::string(kTooLarge));
        return *size;
      });
  if (!p) return std::unexpected(p.error());
  reply(res, store::projectJSON(*p, 0));
  return {};
}

}  // namespace web

// "/api/upload": a new song from a media file sent raw, its name in "X-Name".
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "base/url.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr uint64_t kUploadLimit = 600ull * 1024 * 1024;  // 629,145,600 bytes

constexpr std::string_view kUnsupported =
    "סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4";
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הקובץ";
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

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c += 32;
  }
  return out;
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

Status uploadEndpoint(App&, Response& res, Request& req) {
  std::string name = url::queryUnescape(req.header("X-Name")).value_or("");
  std::string base = platform::baseName(name);
  size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : asciiLower(base.substr(dot));
  std::string_view mime = mediaType(ext);
  if (mime.empty()) return fail(std::string(kUnsupported));

  Project p;
  p.ID = newID();
  // A long file name is cut, so that the new song can always be saved.
  p.Title = fitTitle(std::string_view(base).substr(0, dot));
  if (p.Title.empty()) p.Title = "שיר";
  p.File = "song" + ext;
  p.Mime = mime;
  p.Created = static_cast<int64_t>(std::time(nullptr));

  if (!platform::makeDirs(p.dir())) return fail(std::string(kNotSaved));
  auto file = platform::OutFile::create(p.path(), 0644, platform::OutFile::Mode::kTruncate);
  if (!file) return fail(std::string(kNotSaved));
  std::optional<uint64_t> size = copyBody(req, *file);
  if (!file->close()) size.reset();  // closed before any removal below
  if (!size || *size == 0) {
    (void)platform::removeAll(p.dir());
    return fail(std::string(kTooLarge));
  }
  p.Size = static_cast<int64_t>(*size);
  if (auto s = p.save(); !s) {
    (void)platform::removeAll(p.dir());
    return s;
  }
  reply(res, projectJSON(p, 0));
  return {};
}

}  // namespace web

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

// Removes the new song's folder, with whatever was made in it, and gives
// `message`: a failed upload leaves no trace.
Status dropped(const Project& p, std::string_view message) {
  (void)platform::removeAll(p.dir());
  return fail(std::string(message));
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

  if (!platform::makeDirs(p.dir())) return dropped(p, kNotSaved);
  auto file = platform::OutFile::create(p.path(), 0644, platform::OutFile::Mode::kTruncate);
  if (!file) return dropped(p, kNotSaved);
  Copy copy = copyBody(req, *file);
  // Flushed before the record that names it is written, so that a power cut
  // never leaves a song whose media file has lost its bytes.
  if (copy.end == Copy::End::kDone && copy.size > 0 && !file->sync()) {
    copy.end = Copy::End::kNotWritten;
  }
  if (!file->close() && copy.end == Copy::End::kDone) copy.end = Copy::End::kNotWritten;
  if (copy.end == Copy::End::kNotWritten) return dropped(p, kNotSaved);
  if (copy.end == Copy::End::kCutOff || copy.size == 0) return dropped(p, kTooLarge);
  p.Size = static_cast<int64_t>(copy.size);
  if (auto s = p.save(); !s) {
    (void)platform::removeAll(p.dir());
    return s;
  }
  reply(res, projectJSON(p, 0));
  return {};
}

}  // namespace web

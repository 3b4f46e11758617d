// "/api/upload": a new song from a media file sent raw, its name in "X-Name".
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "base/url.h"
#include "platform/files.h"
#include "store/media_types.h"
#include "store/project.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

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
    uint64_t room = store::kMaxMediaBytes + 1 - seen;
    auto n = req.read(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), room)));
    if (!n || seen + *n > store::kMaxMediaBytes) {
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
  auto name = store::parseMediaName(base::url::queryUnescape(req.header("X-Name")).value_or(""));
  std::string_view mime = store::mediaType(name.ext);
  if (mime.empty()) return base::fail(std::string(store::kUnsupportedMedia));

  auto p = store::createProject(
      name.title, name.ext, mime, [&](platform::OutFile& file) -> std::expected<uint64_t, base::Error> {
        Copy copy = copyBody(req, file);
        if (copy.end == Copy::End::kNotWritten) return base::fail(std::string(store::kNotSaved));
        if (copy.end == Copy::End::kCutOff || copy.size == 0) {
          return base::fail(std::string(store::kMediaTooLarge));
        }
        return copy.size;
      });
  if (!p) return std::unexpected(p.error());
  reply(res, store::projectJSON(*p, 0));
  return {};
}

}  // namespace web

// The karaoke video's way into the export folder: the page makes the file
// and sends it here in ordered pieces as it goes (exports::VideoStreams).
#include <cstdlib>
#include <string_view>

#include "base/json_read.h"
#include "export/video_stream.h"
#include "platform/folders.h"
#include "store/project.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr size_t kBodyLimit = 4096;
constexpr size_t kPieceLimit = size_t{16} << 20;
constexpr std::string_view kTooLarge = "חלק גדול מדי";
constexpr std::string_view kBroken = "הסרטון לא הגיע בשלמותו";

exports::VideoStreams& streams() {
  static exports::VideoStreams all;
  return all;
}

// The body whole, or an error when it breaks off or passes `limit`; the
// stream it belongs to is then ended, as for every bad piece.
std::expected<std::string, base::Error> readBytes(Request& req, size_t limit,
                                                  std::string_view stream) {
  auto bytes = readUpTo(req, limit + 1);
  if (!bytes || bytes->size() > limit) {
    streams().cancel(stream);
    return base::fail(std::string(bytes ? kTooLarge : kBroken));
  }
  return bytes;
}

// A whole number of the query; false when it is missing or not one.
bool queryNumber(const Request& req, std::string_view name, uint64_t& out) {
  std::string text = req.query(name);
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  out = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

base::Status videoStartEndpoint(shell::App&, Response& res, Request& req) {
  std::string id, ext;
  int64_t size = 0;
  bool replace = false;
  if (auto v = readJSON(req, kBodyLimit); v && v->is_object()) {
    (void)base::json::get(*v, "id", id);
    (void)base::json::get(*v, "ext", ext);
    (void)base::json::get(*v, "size", size);
    (void)base::json::get(*v, "replace", replace);
  }
  auto p = store::loadProject(id);
  if (!p) return std::unexpected(p.error());
  auto started = streams().start(*p, ext, size > 0 ? static_cast<uint64_t>(size) : 0, replace);
  if (!started) return std::unexpected(started.error());
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("stream");
    w.string(started->stream);
    w.key("name");
    w.string(platform::baseName(started->path));
    w.endObject();
  });
  return {};
}

base::Status videoPieceEndpoint(shell::App&, Response& res, Request& req) {
  std::string stream = req.query("s");
  uint64_t at = 0;
  if (!queryNumber(req, "at", at)) {
    streams().cancel(stream);
    return base::fail("bad offset");
  }
  auto bytes = readBytes(req, kPieceLimit, stream);
  if (!bytes) return std::unexpected(bytes.error());
  auto received = streams().piece(stream, at, *bytes);
  if (!received) return std::unexpected(received.error());
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("received");
    w.integer(static_cast<int64_t>(*received));
    w.endObject();
  });
  return {};
}

// The body is the file's final head (possibly empty).
base::Status videoFinishEndpoint(shell::App&, Response& res, Request& req) {
  std::string stream = req.query("s");
  auto head = readBytes(req, exports::kVideoHeadLimit, stream);
  if (!head) return std::unexpected(head.error());
  auto done = streams().finish(stream, *head);
  if (!done) return std::unexpected(done.error());
  replyExported(res, exports::Exported{done->path, 0, {}, done->earlier, done->replaced});
  return {};
}

base::Status videoCancelEndpoint(shell::App&, Response& res, Request& req) {
  std::string stream;
  if (auto v = readJSON(req, kBodyLimit); v && v->is_object()) {
    (void)base::json::get(*v, "stream", stream);
  }
  reply(res, streams().cancel(stream) ? "true" : "false");
  return {};
}

}  // namespace web

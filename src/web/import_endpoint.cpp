// "/api/import": a lyric or subtitle file sent raw, its name in "X-Name",
// read into lines for the page to show and save. Nothing is stored.
#include "base/json_writer.h"
#include "base/url.h"
#include "lyrics/import.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr std::string_view kTooLarge = "הקובץ גדול מדי או שההעלאה נקטעה (עד 2MB)";

}  // namespace

base::Status importEndpoint(shell::App&, Response& res, Request& req) {
  std::string name = base::url::queryUnescape(req.header("X-Name")).value_or("");
  // One byte past the limit tells a file of exactly 2 MiB from a longer one.
  auto body = readUpTo(req, lyrics::kImportLimit + 1);
  if (!body || body->size() > lyrics::kImportLimit) return base::fail(std::string(kTooLarge));
  auto read = lyrics::importLyrics(*body, name);
  if (!read) return std::unexpected(read.error());
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("title");
    w.string(read->Title);
    w.key("format");
    w.string(read->Format);
    w.key("lines");
    w.beginArray();
    for (const store::Line& l : read->Lines) writeLine(w, l);
    w.endArray();
    w.endObject();
  });
  return {};
}

}  // namespace web

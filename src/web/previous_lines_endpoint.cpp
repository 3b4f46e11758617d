// The lines a transcription replaced, for the song view to bring back.
#include "base/json_read.h"
#include "base/json_writer.h"
#include "store/previous_lines.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

// Ample for a body that carries just an id, and it bounds how much of a request is read.
constexpr size_t kIDBodyLimit = 4096;

}  // namespace

base::Status projectPreviousEndpoint(shell::App&, Response& res, Request& req) {
  std::string id;
  auto body = readUpTo(req, kIDBodyLimit);
  if (!body) return std::unexpected(body.error());
  auto doc = base::json::parseFirst(*body);
  // Bad JSON, a value that is not an object and an unusable "id" all get the same answer, before
  // the store is asked.
  if (!doc || !doc->is_object() || !base::json::get(*doc, "id", id)) return base::fail("not found");
  auto lines = store::loadPreviousLines(id);
  // Having no previous lines is a normal state and goes on to the reply; other errors are
  // returned.
  if (!lines && lines.error().message != store::kNoPreviousLines) {
    return std::unexpected(lines.error());
  }
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("lines");
    // Null means nothing was kept, which the page can tell from an empty list.
    if (lines) {
      w.beginArray();
      for (const store::Line& l : *lines) store::writeLine(w, l);
      w.endArray();
    } else {
      w.null();
    }
    w.endObject();
  });
  return {};
}

}  // namespace web

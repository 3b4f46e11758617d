// The song list, one song, saving a song's title or lines, deleting a song.
#include "base/json_read.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "store/project.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr size_t kIDBodyLimit = 4096;
constexpr size_t kSaveBodyLimit = 2 * 1024 * 1024;

// The "id" of a small JSON body; empty when the body does not decode, so that
// the store answers "not found" for it.
std::string readIDField(Request& req) {
  std::string id;
  auto body = readUpTo(req, kIDBodyLimit);
  if (!body) return id;
  auto doc = base::json::parseFirst(*body);
  if (!doc || !doc->is_object()) return id;
  if (!base::json::get(*doc, "id", id)) id.clear();
  return id;
}

}  // namespace

base::Status projectsEndpoint(shell::App&, Response& res, Request&) {
  std::vector<store::Project> list = store::listProjects();
  reply(res, [&](base::JsonWriter& w) {
    if (list.empty()) {
      w.null();
      return;
    }
    w.beginArray();
    for (const store::Project& p : list) store::writeProject(w, p);
    w.endArray();
  });
  return {};
}

base::Status projectEndpoint(shell::App&, Response& res, Request& req) {
  auto p = store::loadProject(readIDField(req));
  if (!p) return std::unexpected(p.error());
  reply(res, store::projectJSON(*p, 0));
  return {};
}

base::Status projectSaveEndpoint(shell::App&, Response& res, Request& req) {
  auto doc = readJSON(req, kSaveBodyLimit);
  if (!doc) return std::unexpected(doc.error());
  auto sent = store::projectFromJSON(*doc);
  if (!sent) return std::unexpected(sent.error());
  // Only the members the body carries change; the rest is read anew under
  // the song's lock, so a save from another view a moment ago is kept.
  std::string title(base::utf8::trimSpace(sent->Title));
  auto lines = doc->find("lines");
  bool hasLines = lines != doc->end() && !lines->is_null();
  bool hasTags = doc->find("tags") != doc->end();
  auto saved = store::updateProject(sent->ID, [&](store::Project& stored) -> base::Status {
    if (!title.empty()) stored.Title = title;
    if (hasLines) stored.Lines = std::move(sent->Lines);
    if (hasTags) stored.FileTags = std::move(sent->FileTags);
    return stored.validLines();
  });
  if (!saved) return saved;
  reply(res, "true");
  return {};
}

base::Status projectDeleteEndpoint(shell::App& app, Response& res, Request& req) {
  std::string id = readIDField(req);
  auto p = store::loadProject(id);
  if (!p) return std::unexpected(p.error());
  {
    std::lock_guard lock(app.mu);
    const shell::Job* job = app.job.get();
    if (job && (job->ID == p->ID || job->ID == id) && job->running()) {
      return base::fail("אי אפשר למחוק שיר בזמן שהוא מתומלל");
    }
  }
  // The folder the record was read from: an "id" inside the file that
  // differs from the request's must not point the removal at another song.
  if (auto s = store::removeProject(id); !s) return s;
  reply(res, "true");
  return {};
}

}  // namespace web

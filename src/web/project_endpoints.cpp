// The song list, one song, saving a song's title or lines, deleting a song.
#include "base/json_read.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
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
  auto doc = json::parseFirst(*body);
  if (!doc || !doc->is_object()) return id;
  if (!json::get(*doc, "id", id)) id.clear();
  return id;
}

}  // namespace

Status projectsEndpoint(App&, Response& res, Request&) {
  std::vector<Project> list = listProjects();
  reply(res, [&](JsonWriter& w) {
    if (list.empty()) {
      w.null();
      return;
    }
    w.beginArray();
    for (const Project& p : list) writeProject(w, p);
    w.endArray();
  });
  return {};
}

Status projectEndpoint(App&, Response& res, Request& req) {
  auto p = loadProject(readIDField(req));
  if (!p) return std::unexpected(p.error());
  reply(res, projectJSON(*p, 0));
  return {};
}

Status projectSaveEndpoint(App&, Response& res, Request& req) {
  auto doc = readJSON(req, kSaveBodyLimit);
  if (!doc) return std::unexpected(doc.error());
  auto sent = projectFromJSON(*doc);
  if (!sent) return std::unexpected(sent.error());
  auto stored = loadProject(sent->ID);
  if (!stored) return std::unexpected(stored.error());

  std::string_view title = utf8::trimSpace(sent->Title);
  if (!title.empty()) stored->Title = title;
  if (auto it = doc->find("lines"); it != doc->end() && !it->is_null()) {
    stored->Lines = std::move(sent->Lines);
  }
  if (auto s = stored->validLines(); !s) return s;
  if (auto s = stored->save(); !s) return s;
  reply(res, "true");
  return {};
}

Status projectDeleteEndpoint(App& app, Response& res, Request& req) {
  std::string id = readIDField(req);
  auto p = loadProject(id);
  if (!p) return std::unexpected(p.error());
  {
    std::lock_guard lock(app.mu);
    const Job* job = app.job.get();
    if (job && (job->ID == p->ID || job->ID == id) && job->Stage != "done" &&
        job->Stage != "error") {
      return fail("אי אפשר למחוק שיר בזמן שהוא מתומלל");
    }
  }
  // The folder the record was read from, named by the checked request id: an
  // "id" inside the file that differs from it must not point the removal at
  // another song.
  if (auto s = platform::removeAll(platform::joinPath(projectsDir(), id)); !s) return s;
  // The song is gone either way; should the flush fail, a power cut could at
  // worst bring it back whole.
  (void)platform::syncDir(projectsDir());
  reply(res, "true");
  return {};
}

}  // namespace web

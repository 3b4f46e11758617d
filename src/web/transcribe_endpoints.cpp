// "/api/transcribe" starts the one background transcription of the run and
// "/api/transcribe/cancel" stops it; "/api/models" checks a key by listing
// the models it may use. The job itself is job::startTranscription's.
#include <memory>

#include "base/json_read.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "gemini/client.h"
#include "gemini/mock.h"
#include "gemini/transcribe.h"
#include "job/transcription.h"
#include "platform/wipe.h"
#include "settings/settings.h"
#include "shell/ids.h"
#include "store/project.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

// The limit covers the whole JSON body, not just the lyrics in it. The pasted lyrics are why it is
// larger than the other two.
constexpr size_t kTranscribeLimit = 65536;
constexpr size_t kModelsLimit = 4096;
constexpr size_t kCancelLimit = 4096;

struct TranscribeBody {
  std::string id;
  gemini::Request req;
};

// The first member that fails stops the chain, and its error is the one returned. Absent members
// keep their defaults, so a missing id gets through here and is refused when the song is loaded.
std::expected<TranscribeBody, base::Error> decodeTranscribe(const nlohmann::json& v) {
  TranscribeBody b;
  if (v.is_null()) return b;
  base::Status s = base::json::expectObject(v);
  if (s) s = base::json::get(v, "id", b.id);
  if (s) s = base::json::get(v, "lang", b.req.Lang);
  if (s) s = base::json::get(v, "translate", b.req.Translate);
  if (s) s = base::json::get(v, "lyrics", b.req.Lyrics);
  if (s) s = base::json::get(v, "model", b.req.Model);
  if (s) s = base::json::get(v, "words", b.req.Words);
  if (s) s = base::json::get(v, "original", b.req.Original);
  if (!s) return std::unexpected(s.error());
  return b;
}

void writeModel(base::JsonWriter& w, std::string_view id, std::string_view name) {
  w.beginObject();
  w.key("id");
  w.string(id);
  w.key("name");
  w.string(name);
  w.endObject();
}

}  // namespace

// Each step returns its error before anything is written to the response, and the job is started
// last, so a body or song that is refused leaves no job behind.
base::Status transcribeEndpoint(shell::App& app, Response& res, Request& req) {
  auto value = readJSON(req, kTranscribeLimit);
  if (!value) return std::unexpected(value.error());
  auto body = decodeTranscribe(*value);
  if (!body) return std::unexpected(body.error());
  auto project = store::loadProject(body->id);
  if (!project) return std::unexpected(project.error());
  auto job = job::startTranscription(app, std::move(*project), std::move(body->req));
  if (!job) return std::unexpected(job.error());
  reply(res, [&](base::JsonWriter& w) { shell::writeJob(w, *job); });
  return {};
}

base::Status transcribeCancelEndpoint(shell::App& app, Response& res, Request& req) {
  auto value = readJSON(req, kCancelLimit);
  if (!value) return std::unexpected(value.error());
  std::string id;
  base::Status s = base::json::expectObject(*value);
  if (s) s = base::json::get(*value, "id", id);
  if (!s) return s;
  // A malformed id gets the message that loading a song would give, before the job is looked at.
  if (!shell::validID(id)) return base::fail("not found");
  {
    // The block ends before the reply, so app.mu is not held while the response is written.
    std::lock_guard lock(app.mu);
    // The null check has to come first, since the other two follow the pointer.
    if (!app.job || app.job->ID != id || !app.job->running()) {
      return base::fail("אין תמלול פעיל של השיר הזה לבטל");
    }
    // Past this point a stop would come too late, so the caller is told so instead of getting a
    // "true".
    if (app.job->Storing) return base::fail("מאוחר מדי לבטל: התמלול כבר נשמר");
    // Under the lock, so the task's last check before storing sees it.
    app.job->Stop->raise();
  }
  reply(res, "true");
  return {};
}

base::Status modelsEndpoint(shell::App& app, Response& res, Request& req) {
  // A body that does not decode counts as one without a key.
  std::string given;
  // Set up before the key is read, so that every return below wipes it.
  platform::WipeOnExit wipeGiven(given);
  if (auto value = readJSON(req, kModelsLimit); value && value->is_object()) {
    if (!base::json::get(*value, "key", given)) given.clear();
    // The parsed value holds its own copy of the key; get_ref reaches that string itself, where a
    // plain get would wipe yet another copy.
    if (auto it = value->find("key"); it != value->end() && it->is_string()) {
      platform::wipe(it->get_ref<std::string&>());
    }
  }
  // "  typed-key \n" becomes "typed-key", and a key of blanks becomes empty and falls back to the
  // stored one.
  std::string key(base::utf8::trimSpace(given));
  platform::WipeOnExit wipeKey(key);
  if (key.empty()) key = settings::appKey(app);
  if (key.empty()) return base::fail("עדיין לא הוזן מפתח");

  auto models = gemini::listModels(key);
  if (!models) return std::unexpected(models.error());
  reply(res, [&](base::JsonWriter& w) {
    w.beginArray();
    for (const auto& m : *models) writeModel(w, m.ID, m.Name);
    w.endArray();
  });
  return {};
}

}  // namespace web

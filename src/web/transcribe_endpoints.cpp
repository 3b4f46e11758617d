// "/api/transcribe" starts the one background transcription of the run and
// "/api/transcribe/cancel" stops it; "/api/models" checks a key by listing
// the models it may use.
//
// The job is shared with "/api/state" only through `mu`: the running check and
// the installing of a new job happen in one holding, and every later change of
// its stage or error is made under the lock. No network or disk work is done
// while holding it.
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "align/doubt.h"
#include "align/pasted_lyrics.h"
#include "base/json_read.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "platform/wipe.h"
#include "gemini/client.h"
#include "gemini/mock.h"
#include "gemini/transcribe.h"
#include "store/previous_lines.h"
#include "store/peaks.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/word_times.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr size_t kTranscribeLimit = 65536;
constexpr size_t kModelsLimit = 4096;
constexpr size_t kCancelLimit = 4096;

struct TranscribeBody {
  std::string id;
  gemini::Request req;
};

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
  if (!s) return std::unexpected(s.error());
  return b;
}

// Keeps `file` in the song's record, changing nothing else; a failure only
// means the next transcription uploads again.
void rememberUpload(const std::string& id, const store::RemoteFile& file) {
  (void)store::updateProject(id, [&](store::Project& fresh) -> base::Status {
    fresh.Upload = file;
    return {};
  });
}

// The background task: transcribes, then stores the lines in the project as it
// is on disk by then, so that what was saved meanwhile (a new title) stays.
// With pasted lyrics the stored lines are those lyrics, timed from the answer;
// an answer that does not fit them, or has no line at all, gives lines marked
// for checking instead of a failure.
void runJob(shell::App& app, std::shared_ptr<shell::Job> job, std::string key,
            store::Project project, gemini::Request req) {
  platform::WipeOnExit wipeKey(key);
  auto set = [&](const std::string& stage, const std::string& error) {
    std::lock_guard lock(app.mu);
    job->Stage = stage;
    job->Error = error;
    job->RetryAttempt = 0;
    job->RetryAt = 0;
    if (!job->running()) job->Ended = app.now();
  };
  platform::Cancel* stop = job->Stop.get();
  gemini::Transfer transfer;
  transfer.cancel = stop;
  transfer.earlier = project.Upload;
  transfer.retry = [&](int attempt, std::chrono::seconds wait) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::lock_guard lock(app.mu);
    job->RetryAttempt = attempt;
    job->RetryAt = std::chrono::duration_cast<std::chrono::seconds>(now + wait).count();
  };
  // A file put into Gemini's file service is remembered even when the job
  // fails later, so that trying again does not send it again.
  store::RemoteFile uploaded;
  transfer.uploaded = [&](const store::RemoteFile& f) { uploaded = f; };
  // Waits end as soon as the job is cancelled.
  auto sleep = [stop](std::chrono::milliseconds d) { stop->waitFor(d); };
  auto result = gemini::transcribe(
      key, project.path(), project.Mime, [&](const std::string& stage) { set(stage, ""); }, req,
      sleep, transfer);
  std::vector<store::Line> answer;
  if (result) {
    answer = std::move(result->Lines);
    if (!result->Upload.empty()) uploaded = std::move(result->Upload);
  } else if (result.error().message != gemini::kNoWords || align::pastedLines(req.Lyrics).empty()) {
    if (!uploaded.empty()) rememberUpload(project.ID, uploaded);
    return set("error", result.error().message);
  }
  bool cancelled;
  {
    // From here on the result is stored; a cancel that came first wins.
    std::lock_guard lock(app.mu);
    cancelled = stop->raised();
    job->Storing = !cancelled;
  }
  if (cancelled) {
    if (!uploaded.empty()) rememberUpload(project.ID, uploaded);
    return set("error", std::string(gemini::kCancelled));
  }
  // Only what the job owns changes; the record is read anew under the
  // song's lock, so a title saved while the job ran stays.
  std::vector<store::Line> lines = align::linesToStore(req.Lyrics, std::move(answer));
  // The song's waveform, when the page stored one, tells loud gaps and the end.
  if (auto peaks = store::loadPeaks(project.ID)) align::markSoundDoubts(lines, *peaks);
  if (req.Words) store::settleWordTimes(lines);
  bool read = false;
  auto stored = store::updateProject(project.ID, [&](store::Project& fresh) -> base::Status {
    read = true;
    // The lines replaced stay beside the song, so that the view can bring
    // them back; without them kept, nothing is replaced.
    if (!fresh.Lines.empty() && !store::savePreviousLines(fresh.ID, fresh.Lines)) {
      return base::fail("לא הצלחנו לשמור את התמלול");
    }
    if (!uploaded.empty()) fresh.Upload = std::move(uploaded);
    fresh.Lines = std::move(lines);
    fresh.Lang = req.Lang;
    fresh.Translate = req.Translate;
    fresh.Model = req.Model;
    return {};
  });
  if (!stored) return set("error", read ? "לא הצלחנו לשמור את התמלול" : stored.error().message);
  set("done", "");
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

base::Status transcribeEndpoint(shell::App& app, Response& res, Request& req) {
  auto value = readJSON(req, kTranscribeLimit);
  if (!value) return std::unexpected(value.error());
  auto body = decodeTranscribe(*value);
  if (!body) return std::unexpected(body.error());
  auto project = store::loadProject(body->id);
  if (!project) return std::unexpected(project.error());
  std::string key = app.key();  // takes `mu` itself
  platform::WipeOnExit wipeKey(key);  // the job gets it moved, or it goes here
  if (key.empty() && !gemini::mockMode()) {
    return base::fail("צריך קודם להזין מפתח של Gemini (בהגדרות)");
  }

  std::shared_ptr<shell::Job> job;
  shell::Job copy;
  {
    std::lock_guard lock(app.mu);
    if (app.job && app.job->running()) {
      return base::fail("תמלול אחר עדיין רץ. חכו שיסתיים.");
    }
    if (body->req.Model.empty()) body->req.Model = app.settings.Model;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    job = std::make_shared<shell::Job>(
        shell::Job{project->ID, "uploading", "",
                   std::chrono::duration_cast<std::chrono::seconds>(now).count()});
    app.job = job;
    copy = *job;
  }
  try {
    std::thread(runJob, std::ref(app), job, std::move(key), std::move(*project),
                std::move(body->req))
        .detach();
  } catch (const std::system_error& e) {
    // Without its task the job would look as if it ran for ever and block
    // every later one.
    std::lock_guard lock(app.mu);
    job->Stage = "error";
    job->Error = e.what();
    return base::fail(e.what());
  }
  reply(res, [&](base::JsonWriter& w) { shell::writeJob(w, copy); });
  return {};
}

base::Status transcribeCancelEndpoint(shell::App& app, Response& res, Request& req) {
  auto value = readJSON(req, kCancelLimit);
  if (!value) return std::unexpected(value.error());
  std::string id;
  base::Status s = base::json::expectObject(*value);
  if (s) s = base::json::get(*value, "id", id);
  if (!s) return s;
  if (!shell::validID(id)) return base::fail("not found");
  {
    std::lock_guard lock(app.mu);
    if (!app.job || app.job->ID != id || !app.job->running()) {
      return base::fail("אין תמלול פעיל של השיר הזה לבטל");
    }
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
  platform::WipeOnExit wipeGiven(given);
  if (auto value = readJSON(req, kModelsLimit); value && value->is_object()) {
    if (!base::json::get(*value, "key", given)) given.clear();
    if (auto it = value->find("key"); it != value->end() && it->is_string()) {
      platform::wipe(it->get_ref<std::string&>());
    }
  }
  std::string key(base::utf8::trimSpace(given));
  platform::WipeOnExit wipeKey(key);
  if (key.empty()) key = app.key();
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

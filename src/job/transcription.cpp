// The job is shared with "/api/state" only through `mu`: the running check and
// the installing of a new job happen in one holding, and every later change of
// its stage or error is made under the lock. No network or disk work is done
// while holding it.
#include "job/transcription.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "align/doubt.h"
#include "align/pasted_lyrics.h"
#include "gemini/client.h"
#include "gemini/mock.h"
#include "job/sending.h"
#include "platform/wipe.h"
#include "settings/settings.h"
#include "store/peaks.h"
#include "store/previous_lines.h"
#include "store/word_times.h"

namespace job {

namespace {

// Keeps `file` in the song's record, changing nothing else; a failure only
// means the next transcription uploads again.
void rememberUpload(const std::string& id, const store::RemoteFile& file) {
  (void)store::updateProject(id, [&](store::Project& fresh) -> base::Status {
    fresh.Upload = file;
    return {};
  });
}

}  // namespace

// With pasted lyrics the stored lines are those lyrics, timed from the answer;
// an answer that does not fit them, or has no line at all, gives lines marked
// for checking instead of a failure.
void runTranscription(shell::App& app, std::shared_ptr<shell::Job> job, std::string key,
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
  // Set when the job was made; a job made otherwise sends the media.
  std::string path = job->SendPath.empty() ? project.path() : job->SendPath;
  std::string mime = job->SendMime.empty() ? project.Mime : job->SendMime;
  auto result = gemini::transcribe(
      key, path, mime, [&](const std::string& stage) { set(stage, ""); }, req,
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


std::expected<shell::Job, base::Error> startTranscription(shell::App& app, store::Project project,
                                                          gemini::Request req) {
  std::string key = settings::appKey(app);  // takes `mu` itself
  platform::WipeOnExit wipeKey(key);  // the task gets it moved, or it goes here
  if (key.empty() && !gemini::mockMode()) {
    return base::fail("צריך קודם להזין מפתח של Gemini (בהגדרות)");
  }

  Sending send = whatToSend(project, req.Original);
  std::shared_ptr<shell::Job> job;
  shell::Job copy;
  {
    std::lock_guard lock(app.mu);
    if (app.job && app.job->running()) {
      return base::fail("תמלול אחר עדיין רץ. חכו שיסתיים.");
    }
    if (req.Model.empty()) req.Model = app.settings.Model;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    job = std::make_shared<shell::Job>(
        shell::Job{project.ID, "uploading", "",
                   std::chrono::duration_cast<std::chrono::seconds>(now).count()});
    job->SendPath = send.Path;
    job->SendMime = send.Mime;
    job->SendSound = send.Sound;
    job->SendSize = send.Size;
    job->MediaSize = send.MediaSize;
    app.job = job;
    copy = *job;
  }
  try {
    std::thread(runTranscription, std::ref(app), job, std::move(key), std::move(project),
                std::move(req))
        .detach();
  } catch (const std::system_error& e) {
    // Without its task the job would look as if it ran for ever and block
    // every later one.
    std::lock_guard lock(app.mu);
    job->Stage = "error";
    job->Error = e.what();
    return base::fail(e.what());
  }
  return copy;
}

}  // namespace job

/*
 * Turns a job into one JSON object, leaving out the parts that do not apply. It takes no lock, so
 * a caller writing the shared job must hold `App::mu`.
 */
#include "shell/app.h"

#include "base/json_writer.h"

namespace shell {

void writeJob(base::JsonWriter& w, const Job& job) {
  w.beginObject();
  w.key("id");
  w.string(job.ID);
  w.key("stage");
  w.string(job.Stage);
  if (!job.Error.empty()) {
    w.key("error");
    w.string(job.Error);
  }
  w.key("start");
  w.integer(job.Start);
  // Zero means no retry is waiting.
  if (job.RetryAttempt > 0) {
    w.key("retry");
    w.beginObject();
    w.key("attempt");
    w.integer(job.RetryAttempt);
    w.key("at");
    w.integer(job.RetryAt);
    w.endObject();
  }
  // Zero means the size is not known.
  if (job.SendSize > 0) {
    w.key("sent");
    w.beginObject();
    w.key("sound");
    w.boolean(job.SendSound);
    w.key("size");
    w.integer(job.SendSize);
    w.key("media");
    w.integer(job.MediaSize);
    w.endObject();
  }
  w.endObject();
}

}  // namespace shell

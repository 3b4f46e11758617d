// The transcription job's task: transcribes a song, fits the answer to pasted
// lyrics, settles word times and stores the lines, reporting each stage in
// the Job record it is given. src/web only starts it, cancels it and reports it.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "base/error.h"
#include "gemini/transcribe.h"
#include "shell/app.h"
#include "store/project.h"

namespace job {

// Starts the one transcription of the run on a thread of its own and returns
// the new job as it was accepted. Fails without a key (outside the mock), and
// while another job still runs.
std::expected<shell::Job, base::Error> startTranscription(shell::App& app, store::Project project,
                                                          gemini::Request req);

// Runs the job to its end, on the calling thread; `key` is wiped when it
// returns. The project is stored as it is on disk by then, so that what was
// saved meanwhile (a new title) stays.
void runTranscription(shell::App& app, std::shared_ptr<shell::Job> job, std::string key,
                      store::Project project, gemini::Request req);

}  // namespace job

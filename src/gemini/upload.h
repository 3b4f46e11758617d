// Puts a large file into Gemini's file service with Google's resumable upload
// protocol and waits until Gemini has prepared it; or finds that the file a
// former transcription put there still holds the same bytes.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"
#include "gemini/client.h"
#include "store/remote_file.h"

namespace gemini {

// An upload cut off is taken up again this many times in all, after these
// waits.
inline constexpr int kUploadAttempts = 5;
inline constexpr std::chrono::seconds kUploadWaits[kUploadAttempts - 1] = {
    std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
    std::chrono::seconds(16)};

// What a job hands the calls that talk to Google besides its stage reports.
struct Transfer {
  // Once raised, requests and waits stop and the call fails with kCancelled.
  platform::Cancel* cancel = nullptr;
  // Told before each wait that precedes taking up a cut upload again, with
  // the number of the attempt to come (2 to kUploadAttempts) and the wait.
  std::function<void(int attempt, std::chrono::seconds wait)> retry;
  // The file a former transcription of the song left in the file service.
  store::RemoteFile earlier;
  // Told of each new file put into the file service, as soon as it is there.
  std::function<void(const store::RemoteFile&)> uploaded;
};

// Uploads the file at `path` (of type `mime`) and gives what Gemini keeps of
// it, with the SHA-256 `sha256` of the bytes. Reports "uploading" once the
// upload can start and "processing" once the file is sent, then checks the
// file every 3 seconds (through `sleep`) while Gemini still prepares it, at
// most 120 times. The file is streamed from disk, never held in memory
// whole. The upload itself goes to the address Google gave, without the key.
//
// When the upload fails part way (no answer, or a 5xx), the address is asked
// how many bytes arrived and the rest is sent from there, up to
// kUploadAttempts attempts in all with kUploadWaits between them; then the
// last attempt's failure is given.
std::expected<store::RemoteFile, base::Error> uploadFile(const std::string& key,
                                                         const std::string& path,
                                                         const std::string& mime,
                                                         const StageFn& stage,
                                                         const Sleep& sleep = realSleep,
                                                         const Transfer& transfer = {},
                                                         const std::string& sha256 = "");

// Now, in whole seconds of Unix time.
int64_t unixNow();

// The file to refer to: `transfer.earlier` when it has not expired, holds
// the bytes of the file at `path` (by SHA-256) and Gemini still has it
// ACTIVE with that digest; otherwise a new upload (`uploadFile`).
// (reuse.cpp)
std::expected<store::RemoteFile, base::Error> provideFile(const std::string& key,
                                                          const std::string& path,
                                                          const std::string& mime,
                                                          const StageFn& stage, const Sleep& sleep,
                                                          const Transfer& transfer);

}  // namespace gemini

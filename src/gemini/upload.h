// Puts a large media file into Gemini's file service with Google's resumable
// upload protocol and waits until Gemini has prepared it.
#pragma once

#include <string>

#include "base/error.h"
#include "gemini/client.h"

namespace gemini {

// Uploads the file at `path` (of type `mime`) and gives the URI by which a
// request refers to it. Reports "uploading" once the upload can start and
// "processing" once the file is sent, then checks the file every 3 seconds
// (through `sleep`) while Gemini still prepares it, at most 120 times. The
// file is streamed from disk, never held in memory whole. The upload itself
// goes to the address Google gave, without the key.
std::expected<std::string, base::Error> uploadFile(const std::string& key, const std::string& path,
                                                   const std::string& mime, const StageFn& stage,
                                                   const Sleep& sleep = realSleep);

}  // namespace gemini

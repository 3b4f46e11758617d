// Mock mode, for trying the whole flow without a key or a network: the model
// list and every transcription give canned answers at once.
#pragma once

#include <vector>

#include "gemini/client.h"
#include "gemini/transcribe.h"

namespace gemini {

// Whether TRANSCRIBE_MOCK holds a value: then no key and no network are
// needed. Read at every call.
bool mockMode();

// The model list of mock mode: the default model first.
std::vector<ModelInfo> mockModels();

// The canned song of mock mode after pauses of 600 and 900 ms: six Hebrew
// lines for "he", six lines in Latin letters with Hebrew translations for any
// other language (translations left out unless asked for).
Result mockResult(const Request& req, const StageFn& stage, const Sleep& sleep = realSleep);

}  // namespace gemini

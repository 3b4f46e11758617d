// The road to Google's Gemini API: the shared HTTPS client, JSON requests, the
// user messages for unsuccessful answers, and the list of usable models.
//
// Every error that leaves this module carries the message the user will read.
// Nothing here keeps state between calls; all of it may be used from any
// thread at once.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/http_client.h"

namespace gemini {

// The model used when none was chosen.
inline constexpr std::string_view kDefaultModel = "gemini-3.8-flash";

// The order of preference of the model list; it never adds a model.
inline constexpr std::array<std::string_view, 6> knownModels = {
    "gemini-3.8-flash", "gemini-3.1-pro-preview", "gemini-3.6-flash",
    "gemini-2.5-pro",   "gemini-3.5-flash-lite",  "gemini-2.5-flash"};

// Adds the header that carries the API key; the key never goes into an address.
void addKey(platform::HttpRequest& req, const std::string& key);

// The busy message holds this word and no other message does: it alone is
// worth another attempt.
inline constexpr std::string_view kBusyWord = "עמוסים";

extern const char* const kNoAnswer;  // no answer at all from Google

// The failure of every call that was stopped by its cancel.
inline constexpr std::string_view kCancelled = "התמלול בוטל";

// Whether `cancel` is set and raised.
inline bool cancelled(const platform::Cancel* cancel) { return cancel && cancel->raised(); }

// The API's base address without a trailing "/": GOOGLE_GEMINI_BASE_URL when
// set, else Google's public endpoint. Read at every call.
std::string baseURL();

// How the module waits (between attempts, between checks of an upload). Tests
// hand in one that does not sleep.
using Sleep = std::function<void(std::chrono::milliseconds)>;
void realSleep(std::chrono::milliseconds d);

// Receives a stage name: "uploading", "processing" or "transcribing".
using StageFn = std::function<void(const std::string&)>;

// Sends `req` through the shared client and reads at most 32 MiB of the
// answer. A 200 answer is decoded as JSON (broken text in its strings read as
// U+FFFD) and handed to `decode` when one is given; a body that does not
// parse, or a `decode` that gives false, reads as not understood. Every other
// status fails with `apiError`. A request whose cancel is raised fails with
// `kCancelled` when it gets no answer.
using Decode = std::function<bool(const nlohmann::json&)>;
base::Status doJSON(const platform::HttpRequest& req, const Decode& decode);

// The second half of `doJSON`: what an answer that came means.
base::Status readJSON(const platform::HttpResponse& res, const Decode& decode);

// The user message for an unsuccessful answer.
base::Error apiError(int status, std::string_view body);

struct ModelInfo {
  std::string ID;    // without "models/", in Gemini's case
  std::string Name;  // Gemini's display name, possibly empty
};

// The models the key may use for transcribing songs, those of `knownModels`
// first in its order, the others in Gemini's order. Reads at most 10 pages.
// In mock mode the canned list comes back instead.
std::expected<std::vector<ModelInfo>, base::Error> listModels(const std::string& key);

}  // namespace gemini

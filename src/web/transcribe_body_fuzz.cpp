// Fuzzes the body of "/api/transcribe" through the endpoint itself, with a
// song on disk and no key: every body is refused with a message (the JSON
// reader's, the size limit's, the store's or the missing key's), no job is
// ever installed, and a body that names the song with members of the right
// types reaches the key check.
#include <cstdint>
#include <string>

#include "base/json_read.h"
#include "fuzz/check.h"
#include "fuzz/memory_http.h"
#include "fuzz/temp_home.h"
#include "shell/app.h"
#include "store/project.h"
#include "web/endpoints.h"

namespace {

const std::string kID = "0123456789abcdef";
const std::string kNoKey = "צריך קודם להזין מפתח של Gemini (בהגדרות)";

void storeSong() {
  static bool done = [] {
    fuzzHome();
    unsetenv("TRANSCRIBE_MOCK");
    store::Project p;
    p.ID = kID;
    p.Title = "song";
    p.File = "song.mp3";
    p.Mime = "audio/mp3";
    return p.save().has_value();
  }();
  FUZZ_CHECK(done, "the song is stored");
}

// Whether the body is one the endpoint should take up to the key check: an
// object (or null) whose known members (every one the endpoint reads) have
// the right types and whose "id" is the song's.
bool wellFormed(const nlohmann::json& v) {
  if (!v.is_object()) return false;
  std::string id, text;
  bool flag = false;
  for (const char* name : {"lang", "lyrics", "model"}) {
    if (!base::json::get(v, name, text)) return false;
  }
  for (const char* name : {"translate", "words"}) {
    if (!base::json::get(v, name, flag)) return false;
  }
  return base::json::get(v, "id", id) && id == kID;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storeSong();
  std::string body(reinterpret_cast<const char*>(data), size);
  shell::App app;
  web::Request req = memoryRequest("POST", "/api/transcribe", {}, body, 1 + size % 613);
  MemoryResponse res;
  auto st = web::transcribeEndpoint(app, res, req);
  FUZZ_CHECK(!st.has_value() && !res.started(), "refused without a reply of its own");
  FUZZ_CHECK(app.job == nullptr, "no job without a key");
  const std::string& msg = st.error().message;
  FUZZ_CHECK(msg == kNoKey || msg == "not found" || msg == "השיר לא נמצא" ||
                 msg == "request body too large" || msg.starts_with("invalid JSON"),
             "a known message");
  auto first = base::json::parseFirst(body);
  if (first && wellFormed(*first) && body.size() <= 65536) {
    FUZZ_CHECK(msg == kNoKey, "a well-formed body reaches the key check");
  }
  return 0;
}

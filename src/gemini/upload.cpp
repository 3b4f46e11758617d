/*
 * Sends a media file to Google's file store and returns the URI that a generateContent request can
 * refer to. uploadFile first has startUpload announce the size and type, then posts the whole file
 * to the address it got back. While the returned record says "PROCESSING", it asks for the state
 * again at intervals.
 */
#include "gemini/upload.h"

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "platform/files.h"

namespace gemini {

namespace {

// With kCheckInterval this allows 120 * 3 = 360 seconds of sleep, plus the time of the requests.
constexpr int kMaxChecks = 120;
constexpr std::chrono::seconds kCheckInterval{3};

struct FileRecord {
  std::string name, uri, state;
};

bool readFileRecord(const nlohmann::json& v, FileRecord& out) {
  if (!v.is_object()) return false;
  auto it = v.find("file");
  if (it == v.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  return base::json::get(*it, "name", out.name) && base::json::get(*it, "uri", out.uri) &&
         base::json::get(*it, "state", out.state);
}

// A status answer has its members at the top level, not under "file" as the upload answer does.
// The URI is read only so that one of the wrong type fails.
bool readState(const nlohmann::json& v, std::string& state) {
  if (!v.is_object()) return false;
  std::string uri;
  return base::json::get(v, "state", state) && base::json::get(v, "uri", uri);
}

// Starts a resumable upload and gives the address the file goes to.
std::expected<std::string, base::Error> startUpload(const std::string& key, uint64_t size,
                                                    const std::string& mime) {
  static constexpr std::string_view kStartBody = R"({"file":{"display_name":"song"}})";
  platform::HttpRequest req;
  req.method = "POST";
  req.url = baseURL() + "/upload/v1beta/files";
  req.headers = {{"X-Goog-Upload-Protocol", "resumable"},
                 {"X-Goog-Upload-Command", "start"},
                 {"X-Goog-Upload-Header-Content-Length", std::to_string(size)},
                 {"X-Goog-Upload-Header-Content-Type", mime},
                 {"Content-Type", "application/json"}};
  addKey(req, key);
  req.body = kStartBody;
  // Sent directly and not through doJSON because the result sits in a response header.
  auto res = platform::sharedHttpClient().send(req);
  if (!res) return base::fail("אין חיבור לאינטרנט, או ש-Google לא זמין.");
  if (res->status != 200) return std::unexpected(apiError(res->status, res->body));
  std::string url = res->header("X-Goog-Upload-URL");
  if (url.empty()) return base::fail("Google לא החזיר כתובת העלאה");
  return url;
}

}  // namespace

std::expected<std::string, base::Error> uploadFile(const std::string& key, const std::string& path,
                                                   const std::string& mime, const StageFn& stage,
                                                   const Sleep& sleep) {
  auto info = platform::fileInfo(path);
  if (!info) return std::unexpected(info.error());
  // The announced length and bodyLength both come from this one value, so they agree.
  uint64_t size = info->size;

  auto url = startUpload(key, size, mime);
  if (!url) return std::unexpected(url.error());

  auto file = platform::InFile::open(path);
  if (!file) return std::unexpected(file.error());
  // Reported once the session and the file are both open; an earlier failure reports no stage.
  stage("uploading");

  platform::HttpRequest up;
  up.method = "POST";
  up.url = *url;
  // Offset 0 with "upload, finalize" sends everything in a single request and ends the session.
  up.headers = {{"X-Goog-Upload-Offset", "0"}, {"X-Goog-Upload-Command", "upload, finalize"}};
  // Points at the local file, which must stay open until doJSON returns.
  up.bodyFile = &*file;
  up.bodyLength = size;
  FileRecord rec;
  auto sent = doJSON(up, [&](const nlohmann::json& v) { return readFileRecord(v, rec); });
  if (!sent) return std::unexpected(sent.error());
  stage("processing");

  std::string state = rec.state;
  // Any state but "PROCESSING" ends the loop, so a file that is ready at once costs no sleep.
  for (int checks = 0; state == "PROCESSING" && checks < kMaxChecks; checks++) {
    sleep(kCheckInterval);
    platform::HttpRequest check;
    check.url = baseURL() + "/v1beta/" + rec.name;
    addKey(check, key);
    std::string now;
    auto st = doJSON(check, [&](const nlohmann::json& v) { return readState(v, now); });
    if (!st) return std::unexpected(st.error());
    state = std::move(now);
  }
  if (state == "FAILED") return base::fail("Google לא הצליח לקרוא את הקובץ. נסו קובץ MP3 או WAV.");
  return rec.uri;
}

}  // namespace gemini

/*
 * Puts a media file into Gemini's file service and returns the record that later requests refer
 * to. uploadFile asks startUpload for an address, lets sendResumable deliver the bytes to it, then
 * checks the file's state while the service reports PROCESSING. sendStep sorts the outcome of a
 * transfer request into answered, worth another try or final failure, and sendResumable bases its
 * retries on that. The cancel flag is looked at after the upload requests and after each wait, and
 * takes precedence over an error it may have caused.
 */
#include "gemini/upload.h"

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/json_read.h"
#include "base/timestamp.h"
#include "platform/files.h"

namespace gemini {

namespace {

// With kCheckInterval this allows 120 * 3 = 360 seconds of waiting between state checks.
constexpr int kMaxChecks = 120;
constexpr std::chrono::seconds kCheckInterval{3};
// Gemini keeps a file 48 hours; used when its answer names no expiry.
constexpr int64_t kKeptFor = 48 * 3600;

const char* const kNotUnderstood = "התשובה מ-Gemini לא הייתה מובנת";

struct FileRecord {
  std::string name, uri, state, expires;
};

bool readFileFields(const nlohmann::json& f, FileRecord& out) {
  return base::json::get(f, "name", out.name) && base::json::get(f, "uri", out.uri) &&
         base::json::get(f, "state", out.state) &&
         base::json::get(f, "expirationTime", out.expires);
}

// The upload's answer wraps the record in "file", while a later state check gets the bare record,
// which is why readState looks at the top level.
bool readFileRecord(const nlohmann::json& v, FileRecord& out) {
  if (!v.is_object()) return false;
  auto it = v.find("file");
  if (it == v.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  return readFileFields(*it, out);
}

bool readState(const nlohmann::json& v, std::string& state) {
  if (!v.is_object()) return false;
  // Read so that a uri of the wrong type fails the check; its value is dropped.
  std::string uri;
  return base::json::get(v, "state", state) && base::json::get(v, "uri", uri);
}

}  // namespace

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// Starts a resumable upload and gives the address the file goes to.
std::expected<std::string, base::Error> startUpload(const std::string& key, uint64_t size,
                                                    const std::string& mime,
                                                    platform::Cancel* cancel) {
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
  req.cancel = cancel;
  auto res = platform::sharedHttpClient().send(req);
  // Checked before the result, since an aborted send would otherwise be reported as a missing
  // connection.
  if (cancelled(cancel)) return base::fail(std::string(kCancelled));
  if (!res) return base::fail("אין חיבור לאינטרנט, או ש-Google לא זמין.");
  if (res->status != 200) return std::unexpected(apiError(res->status, res->body));
  std::string url = res->header("X-Goog-Upload-URL");
  if (url.empty()) return base::fail("Google לא החזיר כתובת העלאה");
  return url;
}

// One step of the upload: the answer that ends it, or a failure that is
// worth taking up again (`retry`) or not.
struct Step {
  // res is filled when ok is true, error when it is false; retry has meaning just for a failure.
  bool ok = false;
  bool retry = false;
  base::Error error;
  platform::HttpResponse res;
};

// A status below 500 counts as ok, 4xx included, so a caller that needs success must look at
// res.status itself. No answer at all and 5xx ask for another try.
Step sendStep(const platform::HttpRequest& req) {
  platform::HttpRequest capped = req;
  capped.bodyLimit = 32 << 20;
  auto res = platform::sharedHttpClient().send(capped);
  if (cancelled(req.cancel)) return {false, false, {std::string(kCancelled)}, {}};
  if (!res) return {false, true, {kNoAnswer}, {}};
  if (res->status >= 500) return {false, true, apiError(res->status, res->body), {}};
  return {true, false, {}, std::move(*res)};
}

// Sends the file from `offset` to its end and finalises the upload.
Step sendFrom(const std::string& url, platform::InFile& file, uint64_t offset, uint64_t size,
              platform::Cancel* cancel) {
  platform::HttpRequest up;
  up.method = "POST";
  up.url = url;
  up.headers = {{"X-Goog-Upload-Offset", std::to_string(offset)},
                {"X-Goog-Upload-Command", "upload, finalize"}};
  up.bodyFile = &file;
  up.bodyOffset = offset;
  // The header, bodyOffset and this length must describe the same range: with size 1000 and offset
  // 400, bytes 400 to 999 go out, 600 in all. With offset equal to size the body is empty and the
  // request just finalises.
  up.bodyLength = size - offset;
  up.cancel = cancel;
  return sendStep(up);
}

// Asks the upload address how much of the file it holds. An upload already
// finalised answers with the file record, like the last upload request.
Step query(const std::string& url, platform::Cancel* cancel) {
  platform::HttpRequest q;
  q.method = "POST";
  q.url = url;
  q.headers = {{"X-Goog-Upload-Command", "query"}};
  q.cancel = cancel;
  return sendStep(q);
}

bool parseCount(std::string_view text, uint64_t& out) {
  // Nineteen digits reach at most 9,999,999,999,999,999,999, below the uint64_t maximum of
  // 18,446,744,073,709,551,615, so the sum cannot overflow.
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Sends the whole file, taking up a cut upload where it stopped; gives the
// answer that finalised it.
std::expected<platform::HttpResponse, base::Error> sendResumable(const std::string& url,
                                                                 platform::InFile& file,
                                                                 uint64_t size,
                                                                 const Sleep& sleep,
                                                                 const Transfer& transfer) {
  uint64_t offset = 0;
  base::Error last;
  for (int attempt = 1; attempt <= kUploadAttempts; attempt++) {
    if (attempt > 1) {
      // Attempt 2 uses entry 0, so kUploadWaits needs at least kUploadAttempts - 1 entries.
      auto wait = kUploadWaits[attempt - 2];
      if (transfer.retry) transfer.retry(attempt, wait);
      sleep(wait);
      if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
      // The cut request may have delivered part of its bytes, so the server's count, not a local
      // one, decides where to go on.
      Step asked = query(url, transfer.cancel);
      if (!asked.ok) {
        if (!asked.retry) return std::unexpected(asked.error);
        last = asked.error;
        // A failed query uses up an attempt, and the next round asks again before it sends.
        continue;
      }
      if (asked.res.status != 200) {
        return std::unexpected(apiError(asked.res.status, asked.res.body));
      }
      std::string status = base::asciiLower(asked.res.header("X-Goog-Upload-Status"));
      // The last send arrived whole and just its answer was lost, so nothing needs to be sent
      // again.
      if (status == "final") return std::move(asked.res);
      // An offset beyond size would make size - offset wrap around to a huge length in sendFrom.
      if (status != "active" ||
          !parseCount(asked.res.header("X-Goog-Upload-Size-Received"), offset) || offset > size) {
        return base::fail(kNotUnderstood);
      }
    }
    Step sent = sendFrom(url, file, offset, size, transfer.cancel);
    if (sent.ok) return std::move(sent.res);
    if (!sent.retry) return std::unexpected(sent.error);
    last = sent.error;
  }
  return std::unexpected(last);
}

}  // namespace

std::expected<store::RemoteFile, base::Error> uploadFile(const std::string& key,
                                                         const std::string& path,
                                                         const std::string& mime,
                                                         const StageFn& stage, const Sleep& sleep,
                                                         const Transfer& transfer,
                                                         const std::string& sha256) {
  auto info = platform::fileInfo(path);
  if (!info) return std::unexpected(info.error());
  // Announced at the start and used for the ranges sent, so the file must not change in length
  // until the upload ends.
  uint64_t size = info->size;

  auto url = startUpload(key, size, mime, transfer.cancel);
  if (!url) return std::unexpected(url.error());

  auto file = platform::InFile::open(path);
  if (!file) return std::unexpected(file.error());
  stage("uploading");

  auto sent = sendResumable(*url, *file, size, sleep, transfer);
  if (!sent) return std::unexpected(sent.error());
  FileRecord rec;
  auto read = readJSON(*sent, [&](const nlohmann::json& v) { return readFileRecord(v, rec); });
  if (!read) return std::unexpected(read.error());
  stage("processing");

  std::string state = rec.state;
  for (int checks = 0; state == "PROCESSING" && checks < kMaxChecks; checks++) {
    sleep(kCheckInterval);
    if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
    platform::HttpRequest check;
    check.url = baseURL() + "/v1beta/" + rec.name;
    addKey(check, key);
    check.cancel = transfer.cancel;
    std::string now;
    // A failed check ends uploadFile at once; the retries of sendResumable do not cover this loop.
    auto st = doJSON(check, [&](const nlohmann::json& v) { return readState(v, now); });
    if (!st) return std::unexpected(st.error());
    state = std::move(now);
  }
  if (state == "FAILED") return base::fail("Google לא הצליח לקרוא את הקובץ. נסו קובץ MP3 או WAV.");

  store::RemoteFile out{rec.name, rec.uri, 0, sha256};
  // Without a readable expiry, the time is counted from now: at 1,700,000,000 it becomes
  // 1,700,172,800.
  if (!base::parseTimestamp(rec.expires, out.Expires)) out.Expires = unixNow() + kKeptFor;
  return out;
}

}  // namespace gemini

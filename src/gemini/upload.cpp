#include "gemini/upload.h"

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/json_read.h"
#include "platform/files.h"
#include "platform/hash.h"

namespace gemini {

namespace {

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

bool readFileRecord(const nlohmann::json& v, FileRecord& out) {
  if (!v.is_object()) return false;
  auto it = v.find("file");
  if (it == v.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  return readFileFields(*it, out);
}

bool readState(const nlohmann::json& v, std::string& state) {
  if (!v.is_object()) return false;
  std::string uri;
  return base::json::get(v, "state", state) && base::json::get(v, "uri", uri);
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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
  bool ok = false;
  bool retry = false;
  base::Error error;
  platform::HttpResponse res;
};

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
      auto wait = kUploadWaits[attempt - 2];
      if (transfer.retry) transfer.retry(attempt, wait);
      sleep(wait);
      if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
      Step asked = query(url, transfer.cancel);
      if (!asked.ok) {
        if (!asked.retry) return std::unexpected(asked.error);
        last = asked.error;
        continue;
      }
      if (asked.res.status != 200) {
        return std::unexpected(apiError(asked.res.status, asked.res.body));
      }
      std::string status = base::asciiLower(asked.res.header("X-Goog-Upload-Status"));
      if (status == "final") return std::move(asked.res);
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

// Whether Gemini still holds `earlier` ready, with the digest `sha256`.
// Google gives "sha256Hash" as the Base64 of the digest's hexadecimal text.
bool stillThere(const std::string& key, const store::RemoteFile& earlier,
                const std::string& sha256, platform::Cancel* cancel) {
  platform::HttpRequest get;
  get.url = baseURL() + "/v1beta/" + earlier.Name;
  addKey(get, key);
  get.cancel = cancel;
  std::string state, hash;
  auto st = doJSON(get, [&](const nlohmann::json& v) {
    return v.is_object() && base::json::get(v, "state", state) &&
           base::json::get(v, "sha256Hash", hash);
  });
  return st && state == "ACTIVE" && hash == base::base64::encode(sha256);
}

bool validName(const std::string& name) {
  if (!name.starts_with("files/") || name.size() == 6 || name.size() > 64) return false;
  for (char c : std::string_view(name).substr(6)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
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
    auto st = doJSON(check, [&](const nlohmann::json& v) { return readState(v, now); });
    if (!st) return std::unexpected(st.error());
    state = std::move(now);
  }
  if (state == "FAILED") return base::fail("Google לא הצליח לקרוא את הקובץ. נסו קובץ MP3 או WAV.");

  store::RemoteFile out{rec.name, rec.uri, 0, sha256};
  if (!parseTimestamp(rec.expires, out.Expires)) out.Expires = unixNow() + kKeptFor;
  return out;
}

std::expected<store::RemoteFile, base::Error> provideFile(const std::string& key,
                                                          const std::string& path,
                                                          const std::string& mime,
                                                          const StageFn& stage, const Sleep& sleep,
                                                          const Transfer& transfer) {
  // A file about to expire could go while the model still reads it.
  constexpr int64_t kMargin = 15 * 60;
  auto sha256 = platform::sha256File(path);
  if (!sha256) return std::unexpected(sha256.error());
  if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
  const store::RemoteFile& earlier = transfer.earlier;
  // The name goes into an address: only Gemini's own form is used.
  if (validName(earlier.Name) && earlier.SHA256 == *sha256 &&
      unixNow() + kMargin < earlier.Expires &&
      stillThere(key, earlier, *sha256, transfer.cancel)) {
    return earlier;
  }
  if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
  return uploadFile(key, path, mime, stage, sleep, transfer, *sha256);
}

bool parseTimestamp(std::string_view t, int64_t& out) {
  auto num = [&](size_t at, size_t n, int& v) {
    if (at + n > t.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; i++) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!num(0, 4, y) || t.size() < 20 || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' ||
      !num(8, 2, d) || (t[10] != 'T' && t[10] != 't') || !num(11, 2, h) || t[13] != ':' ||
      !num(14, 2, mi) || t[16] != ':' || !num(17, 2, s)) {
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    at++;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') at++;
  }
  int64_t offset = 0;
  std::string_view zone = t.substr(at);
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh, om;
    if (!num(at + 1, 2, oh) || !num(at + 4, 2, om) || oh > 23 || om > 59) return false;
    offset = (oh * 60 + om) * 60 * (zone[0] == '+' ? 1 : -1);
  } else {
    return false;
  }
  // Days from the civil date (H. Hinnant's algorithm).
  int yy = mo <= 2 ? y - 1 : y;
  int era = yy / 400;
  int yoe = yy - era * 400;
  int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  out = days * 86400 + h * 3600 + mi * 60 + s - offset;
  return true;
}

}  // namespace gemini

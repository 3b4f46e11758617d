/*
 * Answers HTTP requests on a loopback port from scripts or built-in replies and records what was
 * received. Each request is classified, its body is read and hashed without the mutex, and then,
 * under the mutex, it is recorded, answered and perhaps held until a release. Upload bytes gather
 * in sessions keyed by the id handed out at the start, and a list of cut points makes chosen
 * uploads end unanswered. The mutex guards the state that tests change while requests are being
 * handled. The constructor points the environment variable at this server and the destructor puts
 * the old state back.
 */
#include "support/fake_gemini.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // The casts matter: tolower is undefined for the negative values that a plain char can have.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

FakeGemini::Kind kindOf(const std::string& method, const std::string& target,
                        const std::string& path, const FakeRequest& rec) {
  using Kind = FakeGemini::Kind;
  if (method == "GET" && path == "/v1beta/models") return Kind::kModels;
  if (method == "GET" && path.starts_with("/v1beta/files/")) return Kind::kFile;
  if (method != "POST") return Kind::kOther;
  if (path.starts_with("/v1beta/models/") && path.ends_with(":generateContent")) {
    return Kind::kGenerate;
  }
  // Compares the whole target, not the path: an upload address has the same path but carries
  // "?upload_id=...", so it falls through to the query and upload cases.
  if (target == "/upload/v1beta/files") return Kind::kStart;
  if (equalsNoCase(rec.header("X-Goog-Upload-Command"), "query")) return Kind::kQuery;
  return Kind::kUpload;
}

}  // namespace

std::string FakeRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsNoCase(n, name)) return v;
  }
  return "";
}

bool FakeRequest::hasHeader(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsNoCase(n, name)) return true;
  }
  return false;
}

FakeGemini::FakeGemini() {
  // Port 0 lets the system choose a free port, so fakes in parallel tests do not collide.
  auto listener = web::Listener::open("127.0.0.1", 0);
  if (!listener) std::abort();
  base_ = "http://127.0.0.1:" + std::to_string(listener->port());
  server_ = std::make_unique<web::Server>(
      std::move(*listener), [this](web::Request& req, web::Response& res) { handle(req, res); });
  thread_ = std::thread([this] { server_->serve(); });
  // hadBase_ keeps a variable that was set but empty apart from one that was not set, so the
  // destructor restores either case.
  if (const char* v = std::getenv("GOOGLE_GEMINI_BASE_URL")) {
    hadBase_ = true;
    savedBase_ = v;
  }
  setenv("GOOGLE_GEMINI_BASE_URL", base_.c_str(), 1);
}

FakeGemini::~FakeGemini() {
  // A handler parked by hold waits without a limit, so holds are lifted before the server is
  // stopped and its thread joined.
  release();
  server_->stop();
  thread_.join();
  if (hadBase_) {
    setenv("GOOGLE_GEMINI_BASE_URL", savedBase_.c_str(), 1);
  } else {
    unsetenv("GOOGLE_GEMINI_BASE_URL");
  }
}

void FakeGemini::script(Kind kind, std::vector<FakeAnswer> answers) {
  std::lock_guard lock(mu_);
  // A new script starts again at its first answer. An empty list brings back the built-in answers.
  scripts_[kind] = std::move(answers);
  used_[kind] = 0;
}

void FakeGemini::hold(Kind kind) {
  std::lock_guard lock(mu_);
  held_[kind] = true;
}

void FakeGemini::release() {
  std::lock_guard lock(mu_);
  held_.clear();
  // Handlers of different kinds wait on the same condition variable, as does waitHeld, so all are
  // woken to check their own condition.
  cv_.notify_all();
}

bool FakeGemini::waitHeld(Kind kind, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  // The count is raised under the same mutex before the wake-up, so a request already held ends
  // this wait at once.
  return cv_.wait_for(lock, limit, [&] { return waiting_[kind] > 0; });
}

std::vector<FakeRequest> FakeGemini::requests() const {
  std::lock_guard lock(mu_);
  std::vector<FakeRequest> out;
  for (const auto& [k, r] : kinds_) out.push_back(r);
  return out;
}

std::vector<FakeRequest> FakeGemini::requests(Kind kind) const {
  std::lock_guard lock(mu_);
  std::vector<FakeRequest> out;
  for (const auto& [k, r] : kinds_) {
    if (k == kind) out.push_back(r);
  }
  return out;
}

void FakeGemini::keepBodiesUpTo(uint64_t n) {
  std::lock_guard lock(mu_);
  keep_ = n;
}

void FakeGemini::cutAt(std::vector<uint64_t> bytes) {
  std::lock_guard lock(mu_);
  // Replaces the cuts not yet used. Only an unscripted upload at the right offset of an open
  // session takes one off the list.
  cuts_ = std::move(bytes);
}

std::string FakeGemini::uploaded() const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(lastSession_);
  return it == sessions_.end() ? "" : it->second.bytes;
}

void FakeGemini::setExpiration(std::string timestamp) {
  std::lock_guard lock(mu_);
  expiration_ = std::move(timestamp);
}

FakeAnswer FakeGemini::fileRecord(uint64_t size) const {
  // An upload's answer wraps the record in "file", while fileState gives its fields bare. The size
  // is a string, as Google's JSON form writes 64-bit integers.
  nlohmann::json v = {{"file",
                       {{"name", "files/fake1"},
                        {"uri", base_ + "/v1beta/files/fake1"},
                        {"state", "ACTIVE"},
                        {"expirationTime", expiration_},
                        {"sizeBytes", std::to_string(size)}}}};
  return json(v.dump());
}

std::string FakeGemini::hashOf(std::string_view bytes) {
  // handle runs the same steps over the stream. The start value and multiplier must stay equal in
  // both places, or a recorded hash no longer matches one computed here.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

FakeAnswer FakeGemini::json(std::string body, int status) {
  return {status, std::move(body), {{"Content-Type", "application/json; charset=UTF-8"}}};
}

FakeAnswer FakeGemini::error(int status, const std::string& message) {
  nlohmann::json v = {{"error", {{"code", status}, {"message", message}, {"status", "FAILED"}}}};
  return json(v.dump(), status);
}

FakeAnswer FakeGemini::generated(const std::vector<std::string>& parts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : parts) list.push_back({{"text", p}});
  // The extra braces around the candidate make "candidates" an array holding one object.
  nlohmann::json v = {
      {"candidates",
       {{{"content", {{"parts", list}, {"role", "model"}}}, {"finishReason", "STOP"}}}},
      {"modelVersion", "fake"}};
  return json(v.dump());
}

FakeAnswer FakeGemini::fileState(const std::string& state) {
  nlohmann::json v = {{"name", "files/fake1"}, {"state", state}, {"uri", "x"}};
  return json(v.dump());
}

// Call with mu_ held: it changes the script counters and the sessions without locking.
FakeAnswer FakeGemini::next(Kind kind, const FakeRequest& rec) {
  auto it = scripts_.find(kind);
  if (it != scripts_.end() && !it->second.empty()) {
    size_t& used = used_[kind];
    // The index stops at the last answer: with two scripted, successive requests get 0, 1, 1, 1.
    const FakeAnswer& a = it->second[std::min(used, it->second.size() - 1)];
    used++;
    return a;
  }
  switch (kind) {
    case Kind::kModels:
      return json(R"({"models":[{"name":"models/gemini-2.5-flash","displayName":)"
                  R"("Gemini 2.5 Flash","supportedGenerationMethods":["generateContent"]}]})");
    case Kind::kStart: {
      std::string id = "fake-" + std::to_string(++sessionCount_);
      uint64_t declared = 0;
      // Built digit by digit, "120" giving 1, 12, 120; an absent header leaves 0. The value must
      // consist of digits only.
      for (char c : rec.header("X-Goog-Upload-Header-Content-Length")) {
        declared = declared * 10 + static_cast<uint64_t>(c - '0');
      }
      sessions_[id] = Session{declared, "", false};
      lastSession_ = id;
      FakeAnswer a = json("");
      a.headers.emplace_back(
          "X-Goog-Upload-URL",
          base_ + "/upload/v1beta/files?upload_id=" + id + "&upload_protocol=resumable");
      a.headers.emplace_back("X-Goog-Upload-Status", "active");
      return a;
    }
    case Kind::kUpload:
      return fileRecord(rec.size);
    // Reached only for an upload_id without a session; handle answers the known ones itself.
    case Kind::kQuery:
      return error(404, "no such upload");
    case Kind::kFile:
      return fileState("ACTIVE");
    case Kind::kGenerate:
      return generated({R"({"language":"en","lines":[{"start":1,"end":2.5,"text":"one"},)"
                        R"({"start":3,"end":4,"text":"two"}]})"});
    case Kind::kOther:
      break;
  }
  return {404, "Not Found", {}};
}

void FakeGemini::handle(web::Request& req, web::Response& res) {
  FakeRequest rec;
  rec.method = req.method();
  rec.target = req.target();
  rec.path = req.path();
  rec.headers = req.headers();
  uint64_t keep;
  {
    // The lock is taken in short spells, so that a slow body does not block other requests or the
    // test's calls.
    std::lock_guard lock(mu_);
    keep = keep_;
  }
  Kind kind = kindOf(rec.method, rec.target, rec.path, rec);
  bool scripted;
  {
    std::lock_guard lock(mu_);
    auto it = scripts_.find(kind);
    // Decided before the body is read, because a scripted upload bypasses the sessions: its bytes
    // are not stored and it uses up no cut.
    scripted = it != scripts_.end() && !it->second.empty();
  }
  std::string session = req.query("upload_id");
  bool inSession = kind == Kind::kUpload && !scripted;
  // FNV-1a over the stream, so that large bodies need not be kept.
  uint64_t h = 1469598103934665603ull;
  uint64_t offset = 0, cut = UINT64_MAX;
  bool knownSession = false;
  if (inSession) {
    std::lock_guard lock(mu_);
    for (char c : rec.header("X-Goog-Upload-Offset")) {
      offset = offset * 10 + static_cast<uint64_t>(c - '0');
    }
    auto it = sessions_.find(session);
    // The bytes must continue exactly where the session ends: with 100 held, offset 100 is taken,
    // while 0 or 150 gets the 400 below, as does a session already final.
    knownSession = it != sessions_.end() && !it->second.final &&
                   it->second.bytes.size() == offset;
    if (knownSession && !cuts_.empty()) {
      // A cut before the offset is moved up to it, so the unsigned room below cannot wrap. With
      // offset 100 and cut 60 nothing is stored and the connection breaks off.
      cut = std::max(cuts_.front(), offset);
      cuts_.erase(cuts_.begin());
    }
  }
  std::string chunk(1 << 16, '\0');
  std::string got;  // what goes into the session
  for (;;) {
    auto n = req.read(chunk.data(), chunk.size());
    // An error and the end of the body both end the reading; what came so far is still recorded.
    if (!n || *n == 0) break;
    for (size_t i = 0; i < *n; i++) {
      h ^= static_cast<unsigned char>(chunk[i]);
      h *= 1099511628211ull;
    }
    if (rec.size + *n <= keep) rec.body.append(chunk.data(), *n);
    rec.size += *n;
    if (knownSession) {
      // With offset 0 and a cut at 100000, a first block of 65536 fits whole and the next gives
      // only 34464 bytes. Hash and size still count all the bytes read.
      uint64_t room = cut - offset - got.size();
      got.append(chunk.data(), static_cast<size_t>(std::min<uint64_t>(*n, room)));
      if (offset + got.size() >= cut) break;
    }
  }
  // A body is kept whole or not at all. With a limit of 10 and two blocks of 6, the first was
  // appended and is dropped here.
  if (rec.size > keep) rec.body.clear();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  rec.hash = hex;

  FakeAnswer answer;
  bool cutOff = false;
  {
    std::unique_lock lock(mu_);
    // Recorded before any hold, so a test can inspect the request as soon as waitHeld returns.
    kinds_.emplace_back(kind, rec);
    if (inSession) {
      if (!knownSession) {
        answer = error(400, "bad upload offset or session");
      } else {
        Session& s = sessions_[session];
        // Bytes before a cut stay in the session, which lets the client resume after them.
        s.bytes += got;
        cutOff = offset + got.size() >= cut;
        bool finalize = rec.header("X-Goog-Upload-Command").find("finalize") != std::string::npos;
        // Finalizing needs the full declared length: 90 bytes held of 100 declared gets the 400
        // below.
        if (!cutOff && finalize && s.bytes.size() == s.declared) {
          s.final = true;
          answer = fileRecord(s.bytes.size());
        } else if (!cutOff) {
          answer = error(400, "upload incomplete");
        }
      }
    } else if (kind == Kind::kQuery && !scripted && sessions_.count(session)) {
      // Tells the client where to go on: after a cut at byte 60 the session is "active" with 60
      // received, so the next upload starts at offset 60.
      const Session& s = sessions_[session];
      answer = s.final ? fileRecord(s.bytes.size()) : json("");
      answer.headers.emplace_back("X-Goog-Upload-Status", s.final ? "final" : "active");
      answer.headers.emplace_back("X-Goog-Upload-Size-Received", std::to_string(s.bytes.size()));
    } else {
      answer = next(kind, rec);
    }
    // The answer is already chosen here, so a script set during the hold affects later requests
    // only. Waiting frees the mutex for other requests and for release.
    if (held_[kind]) {
      waiting_[kind]++;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !held_[kind]; });
      waiting_[kind]--;
    }
  }
  if (cutOff) {
    res.abandon();
    return;
  }
  res.setStatus(answer.status);
  for (const auto& [n, v] : answer.headers) res.setHeader(n, v);
  res.send(answer.body);
}

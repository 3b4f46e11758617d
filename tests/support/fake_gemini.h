// A stand-in for Google's Gemini API on a loopback port, speaking its wire
// protocol over plain HTTP: the model list, the resumable file upload, file
// state checks and generateContent. While it lives, GOOGLE_GEMINI_BASE_URL
// points at it, so the real client (and the real libcurl) talks to it.
//
// Every request is recorded. Each kind of request answers as Gemini does on
// success unless answers are scripted for it.
//
// Uploads follow Google's resumable protocol: each start opens a session;
// "upload" requests put their bytes at "X-Goog-Upload-Offset" (another offset
// than the bytes held is refused with 400), "finalize" with every byte held
// ends the session with the file record, and a "query" answers with
// "X-Goog-Upload-Status" and "X-Goog-Upload-Size-Received". `cutAt` makes
// upload requests break off the connection at a chosen byte of the file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "web/http.h"

struct FakeAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  uint64_t size = 0;  // bytes of body received
  std::string hash;   // FakeGemini::hashOf of the body
  std::string body;   // the body, when not larger than the keep limit
  // The first value of a header (names compare without case), "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

class FakeGemini {
 public:
  enum class Kind {
    kModels,    // GET /v1beta/models
    kStart,     // POST /upload/v1beta/files (starting an upload)
    kUpload,    // POST to the upload address (any other POST path)
    kQuery,     // POST to the upload address with "X-Goog-Upload-Command: query"
    kFile,      // GET /v1beta/files/...
    kGenerate,  // POST /v1beta/models/...:generateContent
    kOther,     // answered 404
  };

  FakeGemini();
  ~FakeGemini();
  FakeGemini(const FakeGemini&) = delete;
  FakeGemini& operator=(const FakeGemini&) = delete;

  // "http://127.0.0.1:PORT".
  std::string base() const { return base_; }

  // Answers for `kind`, used in order; the last keeps being used.
  void script(Kind kind, std::vector<FakeAnswer> answers);
  // Requests of `kind` wait (with their body read) until `release`.
  void hold(Kind kind);
  void release();
  // Waits until a request of `kind` is waiting under `hold`.
  bool waitHeld(Kind kind, std::chrono::milliseconds limit);

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requests(Kind kind) const;

  // Bodies up to this many bytes are kept whole (default 32 MiB).
  void keepBodiesUpTo(uint64_t n);

  // The next upload requests, one per entry, read the body until the session
  // holds that many bytes of the file, then close the connection unanswered.
  void cutAt(std::vector<uint64_t> bytes);
  // The bytes the latest upload session holds.
  std::string uploaded() const;
  // The "expirationTime" of the file records given (default far ahead).
  void setExpiration(std::string timestamp);

  // A short fingerprint of bytes (64-bit FNV-1a, in hex).
  static std::string hashOf(std::string_view bytes);

  // Answer makers.
  static FakeAnswer json(std::string body, int status = 200);
  // Google's error form: {"error": {"code", "message", "status"}}.
  static FakeAnswer error(int status, const std::string& message);
  // A generateContent answer whose one candidate holds `parts` as text parts.
  static FakeAnswer generated(const std::vector<std::string>& parts);
  // A file state answer.
  static FakeAnswer fileState(const std::string& state);

 private:
  void handle(web::Request& req, web::Response& res);
  FakeAnswer next(Kind kind, const FakeRequest& rec);
  FakeAnswer fileRecord(uint64_t size) const;
  // Reads an upload request's body into the session; false when cut off.
  bool receiveUpload(web::Request& req, FakeRequest& rec, uint64_t& h);

  std::string base_;
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
  std::string savedBase_;
  bool hadBase_ = false;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<Kind, FakeRequest>> kinds_;
  std::map<Kind, std::vector<FakeAnswer>> scripts_;
  std::map<Kind, size_t> used_;
  std::map<Kind, bool> held_;
  std::map<Kind, int> waiting_;
  uint64_t keep_ = 32u << 20;

  struct Session {
    uint64_t declared = 0;
    std::string bytes;
    bool final = false;
  };
  std::map<std::string, Session> sessions_;  // by upload_id
  std::string lastSession_;
  int sessionCount_ = 0;
  std::vector<uint64_t> cuts_;
  std::string expiration_ = "2099-01-01T00:00:00.000000Z";
};

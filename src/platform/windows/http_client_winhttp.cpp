// The HTTPS client on WinHTTP, in its synchronous mode.
//
// One session serves every call: WinHTTP keeps its connections (and their TLS
// sessions) open between requests and is safe to use from many threads. The
// session takes the system's proxy settings. Redirects and cookies are left
// to the caller, as with the Linux client: a redirect is an answer like any
// other, and no header (the API key) travels to another address by itself.
//
// WinHTTP bounds each step (name look-up, connecting, sending, waiting for
// the answer, each read) by a time-out of its own; every step here gets the
// time that is left of the request's whole time-out, so that the request as
// a whole ends by its deadline.
//
// A request that can be cancelled runs on a thread of its own, which owns
// everything the transfer touches; a cancel lets the caller return at once
// and leaves that thread to end with its blocked step. Synchronous WinHTTP
// offers no way to stop a step from another thread, and until it ends the
// thread reads nothing more of the caller's body.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/http_client.h"
#include "platform/http_text.h"
#include "platform/wipe.h"
#include "platform/windows/win.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using win::narrow;
using win::wide;

constexpr size_t kChunk = 64 * 1024;

// WinHTTP's own error codes have their texts in winhttp.dll.
std::string winhttpError(DWORD code) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0,
                             reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text(buf ? buf : L"", n);
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
      text.pop_back();
    }
    if (code == ERROR_WINHTTP_TIMEOUT && text.empty()) return "timed out";
    if (!text.empty()) return narrow(text);
  }
  return win::errorText(code);
}

class Internet {
 public:
  explicit Internet(HINTERNET h = nullptr) : h_(h) {}
  ~Internet() {
    if (h_) WinHttpCloseHandle(h_);
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// The answer's headers from WinHTTP's raw block: the status line first, then
// one "Name: value" per line.
HttpHeaders parseHeaders(std::string_view raw) {
  HttpHeaders out;
  bool first = true;
  while (!raw.empty()) {
    size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    line = trimBlanks(line);
    if (first) {
      first = false;
      continue;
    }
    size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    out.emplace_back(std::string(line.substr(0, colon)),
                     std::string(trimBlanks(line.substr(colon + 1))));
  }
  return out;
}

// The session, kept open while any transfer still uses it.
struct Session {
  HINTERNET h = nullptr;
  ~Session() {
    if (h) WinHttpCloseHandle(h);
  }
};

// One request on the way. What the transfer reads of the caller's request
// (the body) it reads under `mu` and only while `abandoned` is false: once
// the caller has gone, nothing of it is touched.
struct Transfer {
  std::shared_ptr<Session> session;
  std::chrono::milliseconds timeout;
  std::string method, url;
  std::wstring headerBlock;
  uint64_t length = 0;
  size_t bodyLimit = 0;

  std::mutex mu;
  std::condition_variable cv;
  bool abandoned = false;
  bool finished = false;
  const HttpRequest* req = nullptr;  // valid while not abandoned
  std::expected<HttpResponse, base::Error> result = base::fail("no answer");

  // The header block may carry a key.
  ~Transfer() { wipeMemory(headerBlock.data(), headerBlock.capacity() * sizeof(wchar_t)); }

  // Copies up to `n` bytes of the body from `at`; false once abandoned or
  // when the body cannot be read.
  bool body(uint64_t at, char* out, size_t n, size_t& got) {
    std::lock_guard lock(mu);
    if (abandoned) return false;
    if (req->bodyFile) {
      auto r = req->bodyFile->readAt(req->bodyOffset + at, out, n);
      if (!r || *r == 0) return false;
      got = *r;
    } else {
      got = n;
      std::copy_n(req->body.data() + at, n, out);
    }
    return true;
  }
  bool gone() {
    std::lock_guard lock(mu);
    return abandoned;
  }
};

std::expected<HttpResponse, base::Error> perform(Transfer& t);

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds timeout;
  std::shared_ptr<Session> session = std::make_shared<Session>();
};

HttpClient::HttpClient(std::chrono::milliseconds timeout) : impl_(new Impl) {
  impl_->timeout = timeout;
  // The system's proxy settings (and its automatic configuration) on Windows
  // 8.1 and later; where that is not known, the WinHTTP proxy setting.
  HINTERNET& h = impl_->session->h;
  h = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h) {
    h = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0);
  }
}

HttpClient::~HttpClient() = default;

std::expected<HttpResponse, base::Error> HttpClient::send(const HttpRequest& req) {
  // Header values are checked here so that no caller can smuggle a header in
  // through a line break. The message names no value: one of them is a key.
  auto t = std::make_shared<Transfer>();
  for (const auto& [name, value] : req.headers) {
    if (!validHeader(name, value)) return base::fail("invalid request header");
    t->headerBlock += wide(name) + L": " + wide(value) + L"\r\n";
  }
  if (!impl_->session->h) return base::fail("the HTTP client could not start");
  const auto cancelled = base::fail("no answer: cancelled");
  if (req.cancel && req.cancel->raised()) return cancelled;
  t->session = impl_->session;
  t->timeout = impl_->timeout;
  t->method = req.method;
  t->url = req.url;
  t->length = req.bodyFile ? req.bodyLength : req.body.size();
  t->bodyLimit = req.bodyLimit;
  t->req = &req;
  if (!req.cancel) return perform(*t);

  std::thread([t] {
    auto r = perform(*t);
    std::lock_guard lock(t->mu);
    t->result = std::move(r);
    t->finished = true;
    t->cv.notify_all();
  }).detach();
  std::unique_lock lock(t->mu);
  for (;;) {
    if (t->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return t->finished; })) {
      return std::move(t->result);
    }
    if (req.cancel->raised()) {
      t->abandoned = true;
      return cancelled;
    }
  }
}

namespace {

std::expected<HttpResponse, base::Error> perform(Transfer& t) {
  auto deadline = Clock::now() + t.timeout;
  auto noAnswer = [&](DWORD code) {
    if (t.gone()) return base::fail("no answer: cancelled");
    return base::fail("no answer: " + winhttpError(code));
  };

  std::wstring url = wide(t.url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
      parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return base::fail("no answer: unsupported address");
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  Internet connection(WinHttpConnect(t.session->h, host.c_str(), parts.nPort, 0));
  if (!connection) return noAnswer(GetLastError());
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= WINHTTP_FLAG_SECURE;
  Internet request(WinHttpOpenRequest(connection.get(), wide(t.method).c_str(), target.c_str(),
                                      nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request) return noAnswer(GetLastError());
  DWORD disable = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);

  // Gives every step the time that is left; false once none is.
  auto timeLeft = [&]() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    int ms = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
    WinHttpSetTimeouts(request.get(), ms, ms, ms, ms);
    DWORD wait = static_cast<DWORD>(ms);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
    return true;
  };

  uint64_t length = t.length;
  const std::wstring& headerBlock = t.headerBlock;
  if (length > 0xFFFFFFFFull) return base::fail("no answer: request body too large");
  if (!timeLeft()) return noAnswer(ERROR_WINHTTP_TIMEOUT);
  if (!WinHttpSendRequest(request.get(), headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS
                                                             : headerBlock.c_str(),
                          static_cast<DWORD>(headerBlock.size()), WINHTTP_NO_REQUEST_DATA, 0,
                          static_cast<DWORD>(length), 0)) {
    return noAnswer(GetLastError());
  }
  // The body, from memory or read from the file while it is sent, a piece
  // at a time through a buffer of the transfer's own.
  std::string chunk(kChunk, '\0');
  for (uint64_t sent = 0; sent < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length - sent));
    // A file that ends early or cannot be read would leave the peer waiting
    // for the promised length.
    if (!t.body(sent, chunk.data(), want, want)) {
      if (t.gone()) return base::fail("no answer: cancelled");
      return base::fail("no answer: the body could not be read");
    }
    DWORD written = 0;
    if (!timeLeft()) return noAnswer(ERROR_WINHTTP_TIMEOUT);
    if (!WinHttpWriteData(request.get(), chunk.data(), static_cast<DWORD>(want), &written)) {
      return noAnswer(GetLastError());
    }
    sent += written;
  }
  if (!timeLeft()) return noAnswer(ERROR_WINHTTP_TIMEOUT);
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return noAnswer(GetLastError());
  if (t.gone()) return base::fail("no answer: cancelled");

  HttpResponse res;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return noAnswer(GetLastError());
  }
  res.status = static_cast<int>(status);
  size = 0;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (size > 0) {
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                            WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                            WINHTTP_NO_HEADER_INDEX)) {
      raw.resize(size / sizeof(wchar_t));
      res.headers = parseHeaders(narrow(raw));
    }
  }

  // Once the head is in, a failure while reading the body only ends it where
  // it stopped; at the limit the rest is not read.
  char buf[kChunk];
  while (res.body.size() < t.bodyLimit && !t.gone()) {
    // Asking only for what has arrived keeps a read from waiting to fill the
    // whole buffer.
    DWORD ready = 0;
    if (!timeLeft() || !WinHttpQueryDataAvailable(request.get(), &ready) || ready == 0) break;
    size_t want = std::min({sizeof buf, t.bodyLimit - res.body.size(), size_t{ready}});
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), buf, static_cast<DWORD>(want), &got) || got == 0) break;
    res.body.append(buf, got);
  }
  return res;
}

}  // namespace

HttpClient& sharedHttpClient() {
  // Never destroyed: a background task may still use it while the process ends.
  static HttpClient* client = new HttpClient(std::chrono::minutes(15));
  return *client;
}

}  // namespace platform

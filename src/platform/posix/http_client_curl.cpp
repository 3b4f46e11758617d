// The HTTPS client on libcurl.
//
// Each call borrows an easy handle from a small pool and gives it back after
// a reset, which keeps the handle's open connections: that is how connections
// are reused. Name look-ups and TLS sessions are shared between all handles
// through one share handle with a lock per kind of data. The connection cache
// itself is not put into the share: libcurl does not support sharing
// connections between threads that run at the same time.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/ascii.h"
#include "platform/http_client.h"
#include "platform/http_text.h"

namespace platform {

namespace {

constexpr size_t kIdleHandles = 4;

std::once_flag curlReady;

// One request on the way: what the callbacks fill and read.
struct Transfer {
  const HttpRequest* req;
  HttpResponse res;
  bool headersDone = false;
  uint64_t sent = 0;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string_view line = trimBlanks(std::string_view(data, len));
  if (line.starts_with("HTTP/")) {
    // A status line starts a new answer; an interim one (100 Continue) is
    // followed by the final one.
    t->res.headers.clear();
    t->res.status = 0;
    t->headersDone = false;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      int status = 0;
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
        status = status * 10 + (line[i] - '0');
      }
      t->res.status = status;
    }
  } else if (line.empty()) {
    if (t->res.status >= 200) t->headersDone = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    t->res.headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(trimBlanks(line.substr(colon + 1))));
  }
  return len;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  size_t room = t->req->bodyLimit - t->res.body.size();
  if (len > room) {
    t->res.body.append(data, room);
    return 0;  // stops the transfer: the rest is not read
  }
  t->res.body.append(data, len);
  return len;
}

size_t onRead(char* buf, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  uint64_t left = t->req->bodyLength - t->sent;
  if (left == 0) return 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(size * n, left));
  auto got = t->req->bodyFile->readAt(t->sent, buf, want);
  // A file that ends early or cannot be read would leave the peer waiting for
  // the promised length.
  if (!got || *got == 0) return CURL_READFUNC_ABORT;
  t->sent += *got;
  return *got;
}

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds timeout;
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::mutex poolMu;
  std::vector<CURL*> idle;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  CURL* take() {
    {
      std::lock_guard lock(poolMu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }

  void give(CURL* h) {
    curl_easy_reset(h);  // keeps the handle's connections open for the next call
    std::lock_guard lock(poolMu);
    if (idle.size() < kIdleHandles) {
      idle.push_back(h);
      return;
    }
    curl_easy_cleanup(h);
  }
};

HttpClient::HttpClient(std::chrono::milliseconds timeout) : impl_(new Impl) {
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->timeout = timeout;
  impl_->share = curl_share_init();
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
  for (CURL* h : impl_->idle) curl_easy_cleanup(h);
  curl_share_cleanup(impl_->share);
}

std::expected<HttpResponse, base::Error> HttpClient::send(const HttpRequest& req) {
  // Header values are checked here so that no caller can smuggle a header in
  // through a line break. The message names no value: one of them is a key.
  bool hasType = false;
  for (const auto& [name, value] : req.headers) {
    if (!validHeader(name, value)) return base::fail("invalid request header");
    if (base::equalsNoCase(name, "Content-Type")) hasType = true;
  }

  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl would otherwise add headers of its own choosing.
  if (!hasType) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Accept:");

  CURL* h = impl_->take();
  if (!h) {
    curl_slist_free_all(list);
    return base::fail("the HTTP client could not start");
  }
  Transfer t{&req};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->timeout.count()));
  curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  // A proxy's answer to CONNECT is not the answer to the request.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  bool hasBody = req.bodyFile != nullptr || !req.body.empty() || req.method != "GET";
  if (!hasBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (req.bodyFile) {
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.bodyLength));
    } else {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.empty() ? "" : req.body.data());
    }
    if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(list);
  impl_->give(h);

  // Once the answer's head is in, a failure while reading its body only ends
  // the body where it stopped.
  if (t.headersDone) return std::move(t.res);
  std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  if (rc == CURLE_OK) why = "the answer ended before its headers";
  return base::fail("no answer: " + why);
}

HttpClient& sharedHttpClient() {
  // Never destroyed: a background task may still use it while the process ends.
  static HttpClient* client = new HttpClient(std::chrono::minutes(15));
  return *client;
}

}  // namespace platform

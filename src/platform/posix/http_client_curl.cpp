// The HTTPS client on libcurl.
//
// Each call borrows an easy handle from a small pool and gives it back after
// a reset, which keeps the handle's open connections: that is how connections
// are reused. Name look-ups and TLS sessions are shared between all handles
// through one share handle with a lock per kind of data. The connection cache
// itself is not put into the share: libcurl does not support sharing
// connections between threads that run at the same time.
//
// libcurl, with the TLS, HTTP/2, SSH, LDAP and Kerberos libraries it pulls
// in, is loaded when the first request is sent rather than when the program
// starts: linking it at start-up was most of the time from launch to the
// first page.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "base/ascii.h"
#include "platform/http_client.h"
#include "platform/http_text.h"
#include "platform/wipe.h"

namespace platform {

namespace {

constexpr size_t kIdleHandles = 4;

// The libcurl functions this client calls, found in the library once.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The loaded library, or null when it is missing or lacks a function. Never
// unloaded: handles live until the process ends.
const Curl* curl() {
  static const Curl* loaded = [] () -> const Curl* {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    bool complete = true;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      complete = complete && fn != nullptr;
    };
    static Curl c;
    find(c.global_init, "curl_global_init");
    find(c.easy_init, "curl_easy_init");
    find(c.easy_setopt, "curl_easy_setopt");
    find(c.easy_perform, "curl_easy_perform");
    find(c.easy_reset, "curl_easy_reset");
    find(c.easy_cleanup, "curl_easy_cleanup");
    find(c.easy_strerror, "curl_easy_strerror");
    find(c.share_init, "curl_share_init");
    find(c.share_setopt, "curl_share_setopt");
    find(c.share_cleanup, "curl_share_cleanup");
    find(c.slist_append, "curl_slist_append");
    find(c.slist_free_all, "curl_slist_free_all");
    if (!complete || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return loaded;
}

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
  auto got = t->req->bodyFile->readAt(t->req->bodyOffset + t->sent, buf, want);
  // A file that ends early or cannot be read would leave the peer waiting for
  // the promised length.
  if (!got || *got == 0) return CURL_READFUNC_ABORT;
  t->sent += *got;
  return *got;
}

// libcurl calls this at least once a second while a transfer runs, even
// when no byte moves: a non-zero return stops it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->req->cancel->raised() ? 1 : 0;
}

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds timeout;
  const Curl* lib = nullptr;
  std::once_flag ready;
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
    return lib->easy_init();
  }

  void give(CURL* h) {
    lib->easy_reset(h);  // keeps the handle's connections open for the next call
    std::lock_guard lock(poolMu);
    if (idle.size() < kIdleHandles) {
      idle.push_back(h);
      return;
    }
    lib->easy_cleanup(h);
  }

  // Loads libcurl and makes the share handle, once; false when libcurl is
  // not there.
  bool start() {
    std::call_once(ready, [this] {
      const Curl* c = curl();
      if (!c) return;
      share = c->share_init();
      if (!share) return;
      c->share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
      c->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      c->share_setopt(share, CURLSHOPT_USERDATA, this);
      c->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      c->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      lib = c;
    });
    return lib != nullptr;
  }
};

HttpClient::HttpClient(std::chrono::milliseconds timeout) : impl_(new Impl) {
  impl_->timeout = timeout;
}

HttpClient::~HttpClient() {
  if (!impl_->lib) return;
  for (CURL* h : impl_->idle) impl_->lib->easy_cleanup(h);
  impl_->lib->share_cleanup(impl_->share);
}

namespace {

// Frees the header lines given to libcurl, one of which may carry a key.
void freeWiped(const Curl& c, curl_slist* list) {
  for (curl_slist* at = list; at; at = at->next) wipeMemory(at->data, std::strlen(at->data));
  c.slist_free_all(list);
}

}  // namespace

std::expected<HttpResponse, base::Error> HttpClient::send(const HttpRequest& req) {
  // Header values are checked here so that no caller can smuggle a header in
  // through a line break. The message names no value: one of them is a key.
  bool hasType = false;
  for (const auto& [name, value] : req.headers) {
    if (!validHeader(name, value)) return base::fail("invalid request header");
    if (base::equalsNoCase(name, "Content-Type")) hasType = true;
  }

  if (req.cancel && req.cancel->raised()) return base::fail("no answer: cancelled");
  if (!impl_->start()) return base::fail("no answer: libcurl (libcurl.so.4) could not be loaded");
  const Curl& c = *impl_->lib;

  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = c.slist_append(list, line.c_str());
    wipe(line);
  }
  // libcurl would otherwise add headers of its own choosing.
  if (!hasType) list = c.slist_append(list, "Content-Type:");
  list = c.slist_append(list, "Accept:");

  CURL* h = impl_->take();
  if (!h) {
    freeWiped(c, list);
    return base::fail("the HTTP client could not start");
  }
  Transfer t{&req};
  char errbuf[CURL_ERROR_SIZE] = {0};
  c.easy_setopt(h, CURLOPT_URL, req.url.c_str());
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->timeout.count()));
  c.easy_setopt(h, CURLOPT_SHARE, impl_->share);
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  c.easy_setopt(h, CURLOPT_HTTPHEADER, list);
  // A proxy's answer to CONNECT is not the answer to the request.
  c.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &t);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (req.cancel) {
    c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    c.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  bool hasBody = req.bodyFile != nullptr || !req.body.empty() || req.method != "GET";
  if (!hasBody) {
    c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    c.easy_setopt(h, CURLOPT_POST, 1L);
    if (req.bodyFile) {
      c.easy_setopt(h, CURLOPT_READFUNCTION, &onRead);
      c.easy_setopt(h, CURLOPT_READDATA, &t);
      c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.bodyLength));
    } else {
      c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      c.easy_setopt(h, CURLOPT_POSTFIELDS, req.body.empty() ? "" : req.body.data());
    }
    if (req.method != "POST") c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  CURLcode rc = c.easy_perform(h);
  freeWiped(c, list);
  impl_->give(h);

  // Once the answer's head is in, a failure while reading its body only ends
  // the body where it stopped; a cancelled call fails whatever had come.
  if (rc == CURLE_ABORTED_BY_CALLBACK && req.cancel && req.cancel->raised()) {
    return base::fail("no answer: cancelled");
  }
  if (t.headersDone) return std::move(t.res);
  std::string why = errbuf[0] ? errbuf : c.easy_strerror(rc);
  if (rc == CURLE_OK) why = "the answer ended before its headers";
  return base::fail("no answer: " + why);
}

HttpClient& sharedHttpClient() {
  // Never destroyed: a background task may still use it while the process ends.
  static HttpClient* client = new HttpClient(std::chrono::minutes(15));
  return *client;
}

}  // namespace platform

/*
 * Decodes a request's target into what handlers look up, and passes a reply to the connection
 * through the virtual calls a subclass supplies. A Request parses its target once, on
 * construction, but pulls its body on demand from the reader it was given. A Response gathers
 * status and headers until start() hands them to writeHead(), so both must be set before it; body
 * bytes follow through write() or writeFile(). For HEAD those two succeed without sending, so a
 * handler can run the same code as for GET.
 */
#include "web/http.h"

#include "base/ascii.h"
#include "base/url.h"
#include "platform/wipe.h"

#include <algorithm>

namespace web {

namespace {

// Query pairs as a URL parser gives them: split at "&", each side decoded; a
// pair that does not decode is dropped.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (part.empty()) continue;
    size_t eq = part.find('=');
    auto key = base::url::queryUnescape(part.substr(0, eq));
    // Without "=" the whole part is the key and its value is empty: "a&b=1" gives a="" and b="1".
    auto value = base::url::queryUnescape(eq == std::string_view::npos ? "" : part.substr(eq + 1));
    if (key && value) out.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

}  // namespace

Request::Request(std::string method, std::string target,
                 std::vector<std::pair<std::string, std::string>> headers, BodyReader body)
    : method_(std::move(method)),
      target_(std::move(target)),
      headers_(std::move(headers)),
      body_(std::move(body)) {
  std::string_view t = target_;
  size_t q = t.find('?');
  if (q != std::string_view::npos) query_ = parseQuery(t.substr(q + 1));
  // The split at "?" comes before decoding, so an escaped "%3F" stays part of the path.
  path_ = base::url::pathUnescape(t.substr(0, q)).value_or("");
}

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers_) {
    if (base::equalsNoCase(k, name)) return v;
  }
  return "";
}

std::string Request::query(std::string_view key) const {
  for (const auto& [k, v] : query_) {
    if (k == key) return v;
  }
  return "";
}

std::expected<std::string, base::Error> readUpTo(Request& req, size_t limit) {
  std::string body;
  char buf[16384];
  while (body.size() < limit) {
    // Never asks for more than is left of the limit, so a result of exactly `limit` bytes does not
    // tell whether the body went on.
    auto n = req.read(buf, std::min(sizeof buf, limit - body.size()));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    body.append(buf, *n);
  }
  platform::wipeMemory(buf, sizeof buf);  // a body may carry the API key
  return body;
}

void Response::setHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers_) {
    if (base::equalsNoCase(k, name)) {
      // The header keeps its place and its first spelling; only the value changes.
      v = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

bool Response::send(std::string_view body) { return start(body.size()) && write(body); }

bool Response::start(uint64_t length) {
  if (started_) return false;
  // Set before the head is written, so a head that failed is not tried again.
  started_ = true;
  return writeHead(Head{status_, headers_, length});
}

bool Response::write(std::string_view chunk) {
  if (isHead() || chunk.empty()) return true;
  return writeBody(chunk);
}

bool Response::writeFile(platform::InFile& file, uint64_t offset, uint64_t length) {
  if (isHead() || length == 0) return true;
  return writeFileBody(file, offset, length);
}

bool Response::writeFileBody(platform::InFile& file, uint64_t offset, uint64_t length) {
  // As large as the piece, up to one chunk: a player's small ranges need no
  // 256 KiB buffer.
  constexpr uint64_t kChunk = 256 * 1024;
  std::vector<char> buf(static_cast<size_t>(std::min(length, kChunk)));
  while (length > 0) {
    // A length of 600000 goes out as reads of at most 262144, 262144 and 75712 bytes; a short read
    // just adds a round.
    size_t want = static_cast<size_t>(std::min<uint64_t>(length, buf.size()));
    auto n = file.readAt(offset, buf.data(), want);
    if (!n || *n == 0) return false;
    if (!writeBody(std::string_view(buf.data(), *n))) return false;
    offset += *n;
    length -= *n;
  }
  return true;
}

}  // namespace web

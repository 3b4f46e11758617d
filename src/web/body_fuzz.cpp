// Fuzzes the reading of JSON request bodies: the first value of the body,
// which must end within the endpoint's byte limit, delivered by the
// connection in chunks of any size.
//
// Input: one byte choosing the chunk size, one choosing the limit, then the body.
#include <cstdint>
#include <string>

#include "base/json_read.h"
#include "fuzz/check.h"
#include "fuzz/memory_http.h"
#include "web/body.h"

namespace {

struct Result {
  bool ok = false;
  nlohmann::json value;
  std::string raw;
  std::string error;
};

Result read(const std::string& body, size_t limit, size_t chunk) {
  web::Request req = memoryRequest("POST", "/api/x", {}, body, chunk);
  Result r;
  auto v = web::readJSON(req, limit, &r.raw);
  r.ok = v.has_value();
  if (v) r.value = std::move(*v);
  if (!v) r.error = v.error().message;
  // Never more than one byte past the limit is taken from the connection.
  char rest[4096];
  size_t left = body.size() > limit + 1 ? body.size() - limit - 1 : 0;
  size_t unread = 0;
  while (auto n = req.read(rest, sizeof rest)) {
    if (*n == 0) break;
    unread += *n;
  }
  FUZZ_CHECK(unread >= left, "read past the limit");
  return r;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t chunk = 1 + data[0] % 64;
  if (data[0] >= 192) chunk = 16384;
  static constexpr size_t kLimits[] = {4096, 65536, 2097152};
  size_t limit = data[1] < 12 ? kLimits[data[1] % 3] : data[1];
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

  Result r = read(body, limit, chunk);
  if (!r.ok) {
    FUZZ_CHECK(r.error.starts_with("invalid JSON") ||
                   (r.error == "request body too large" && body.size() > limit),
               "errors are the JSON reader's or the size limit's");
    return 0;
  }
  // The value's text lies in the body after white space only and ends
  // within the limit.
  size_t start = 0;
  while (start < body.size() && isSpace(body[start])) start++;
  FUZZ_CHECK(body.compare(start, r.raw.size(), r.raw) == 0, "raw text is where the value starts");
  size_t end = start + r.raw.size();
  FUZZ_CHECK(end <= limit, "value ends within the limit");
  // It is one whole JSON value, the one that was given.
  auto whole = base::json::parseWhole(r.raw);
  FUZZ_CHECK(whole.has_value(), "raw text parses on its own");
  FUZZ_CHECK(*whole == r.value, "raw text is the value");

  // The limit is exact: the same body read with the limit at the value's end
  // gives the same value, one byte less refuses it.
  Result same = read(body, end, 1 + end % 7);
  FUZZ_CHECK(same.ok && same.raw == r.raw, "a limit at the value's end accepts it");
  if (end > 0) {
    Result shorter = read(body, end - 1, chunk);
    FUZZ_CHECK(!shorter.ok, "a limit one short of the value's end refuses it");
  }
  // Nothing after the value is looked at.
  Result cut = read(body.substr(0, end) + " \x01", limit, chunk);
  FUZZ_CHECK(cut.ok && cut.value == r.value, "what follows the value does not matter");
  return 0;
}

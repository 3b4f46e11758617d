// What both HTTP clients share: header text handling and the answer's lookup.
#include "platform/http_client.h"

#include "base/ascii.h"
#include "platform/http_text.h"
#include "platform/wipe.h"

namespace platform {

// Wipes a request's header values as it goes, and holds the text rules for headers: trimming,
// checking and a lookup that ignores case and gives the first match.
HttpRequest::~HttpRequest() {
  for (auto& header : headers) wipe(header.second);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool validHeader(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == ':' || c >= 0x7f) return false;
  }
  // The length 3 keeps the NUL in the set, where a bare literal would end before it. An empty
  // value passes.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (base::equalsNoCase(n, name)) return v;
  }
  return "";
}

}  // namespace platform

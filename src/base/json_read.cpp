#include "base/json_read.h"

#include <cmath>
#include <limits>

#include "base/utf8.h"

namespace base::json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// End of the string literal whose opening quote is at text[i], or npos.
size_t stringEnd(std::string_view text, size_t i) {
  for (i++; i < text.size(); i++) {
    if (text[i] == '\\') {
      i++;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// End of the first value starting at text[i] (not white space), or npos when
// it does not end within `text`. Only the extent is found here; the parser
// checks the grammar afterwards.
size_t valueEnd(std::string_view text, size_t i) {
  char c = text[i];
  if (c == '"') return stringEnd(text, i);
  if (c == '{' || c == '[') {
    int depth = 0;
    for (; i < text.size(); i++) {
      char d = text[i];
      if (d == '"') {
        size_t e = stringEnd(text, i);
        if (e == std::string_view::npos) return e;
        i = e - 1;
      } else if (d == '{' || d == '[') {
        depth++;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::string_view::npos;
  }
  // A number or a literal: it runs to the next delimiter or the end.
  while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != ']' &&
         text[i] != '}' && text[i] != '{' && text[i] != '[' && text[i] != '"') {
    i++;
  }
  return i;
}

Error parseError(const nlohmann::json::exception& e) {
  // nlohmann's text starts with its own exception tag; keep the readable part.
  std::string_view what = e.what();
  size_t at = what.find("parse error");
  if (at == std::string_view::npos) at = what.find("] ");
  if (at != std::string_view::npos) what.remove_prefix(what[at] == ']' ? at + 2 : at);
  return Error{"invalid JSON: " + std::string(what)};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four hexadecimal digits of "\uXXXX" at text[i] (the
// backslash), or -1 when there is no such escape.
int escapedUnit(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; k++) {
    int d = hexDigit(text[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool isHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Nothing the system reads nests more than a few levels. Deeper values are
// refused: the writer indents every level and recurses, so a small text
// nested thousands deep would be written out as gigabytes.
constexpr int kMaxDepth = 64;

// One pass over a JSON text for what the parser must not be given: nesting
// deeper than `maxDepth` (false), and in its strings lone surrogate escapes
// and bytes that are not UTF-8, which `out` gets as U+FFFD (`out` is the text
// itself, or `storage` once something was replaced). One pass, since every
// record the program reads goes through it before the parser's own.
bool repaired(std::string_view text, std::string& storage, int maxDepth, std::string_view* out) {
  bool copying = false;
  size_t copied = 0;  // text before this is in `storage` when copying
  auto replace = [&](size_t at, size_t len, std::string_view with) {
    if (!copying) {
      storage.clear();
      storage.reserve(text.size() + 16);
      copying = true;
    }
    storage.append(text, copied, at - copied);
    storage += with;
    copied = at + len;
  };
  const size_t n = text.size();
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < n;) {
    unsigned char c = text[i];
    if (!inString) {
      if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        if (++depth > maxDepth) return false;
      } else if (c == '}' || c == ']') {
        depth--;
      }
      i++;
    } else if (c == '"') {
      inString = false;
      i++;
    } else if (c == '\\') {
      int unit = escapedUnit(text, i);
      if (isHigh(unit) && isLow(escapedUnit(text, i + 6))) {
        i += 12;
      } else if (isHigh(unit) || isLow(unit)) {
        replace(i, 6, "\\ufffd");
        i += 6;
      } else {
        i += 2;  // any other escape; the parser checks it
      }
    } else if (c < 0x80) {
      i++;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      i += 2;  // two bytes, as Hebrew letters are: no need for the full check
    } else if (size_t len = utf8::sequenceLength(text, i)) {
      i += len;
    } else {
      replace(i, 1, kReplacement);
      i++;
    }
  }
  if (!copying) {
    *out = text;
  } else {
    storage.append(text, copied);
    *out = storage;
  }
  return true;
}

std::expected<nlohmann::json, Error> parseExactly(std::string_view text) {
  std::string storage;
  if (!repaired(text, storage, kMaxDepth, &text)) {
    return fail("invalid JSON: nested more than " + std::to_string(kMaxDepth) + " levels deep");
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Not only parse_error: a number too large for a double throws out_of_range.
    return std::unexpected(parseError(e));
  }
}

Error wrongType(std::string_view name, std::string_view want) {
  return Error{"invalid JSON: member \"" + std::string(name) + "\" must be " + std::string(want)};
}

const nlohmann::json* member(const nlohmann::json& obj, std::string_view name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::string_view withReplacements(std::string_view text, std::string& storage) {
  std::string_view out;
  repaired(text, storage, std::numeric_limits<int>::max(), &out);
  return out;
}

std::expected<nlohmann::json, Error> parseFirst(std::string_view text, std::string_view* raw) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) i++;
  if (i == text.size()) return fail("invalid JSON: unexpected end of input");
  size_t end = valueEnd(text, i);
  if (end == std::string_view::npos) return fail("invalid JSON: unexpected end of input");
  std::string_view value = text.substr(i, end - i);
  auto parsed = parseExactly(value);
  if (parsed && raw) *raw = value;
  return parsed;
}

std::expected<nlohmann::json, Error> parseWhole(std::string_view text) {
  return parseExactly(text);
}

Status expectObject(const nlohmann::json& v) {
  if (!v.is_object()) return fail("invalid JSON: an object was expected");
  return {};
}

Status get(const nlohmann::json& obj, std::string_view name, std::string& out) {
  const nlohmann::json* m = member(obj, name);
  if (!m) return {};
  if (!m->is_string()) return std::unexpected(wrongType(name, "a string"));
  out = m->get<std::string>();
  return {};
}

Status get(const nlohmann::json& obj, std::string_view name, bool& out) {
  const nlohmann::json* m = member(obj, name);
  if (!m) return {};
  if (!m->is_boolean()) return std::unexpected(wrongType(name, "true or false"));
  out = m->get<bool>();
  return {};
}

Status get(const nlohmann::json& obj, std::string_view name, double& out) {
  const nlohmann::json* m = member(obj, name);
  if (!m) return {};
  if (!m->is_number()) return std::unexpected(wrongType(name, "a number"));
  double v = m->get<double>();
  if (!std::isfinite(v)) return std::unexpected(wrongType(name, "a finite number"));
  out = v;
  return {};
}

Status get(const nlohmann::json& obj, std::string_view name, std::vector<double>& out) {
  const nlohmann::json* m = member(obj, name);
  if (!m) return {};
  constexpr std::string_view want = "an array of finite numbers";
  if (!m->is_array()) return std::unexpected(wrongType(name, want));
  std::vector<double> values;
  values.reserve(m->size());
  for (const auto& item : *m) {
    if (!item.is_number()) return std::unexpected(wrongType(name, want));
    double v = item.get<double>();
    if (!std::isfinite(v)) return std::unexpected(wrongType(name, want));
    values.push_back(v);
  }
  out = std::move(values);
  return {};
}

Status get(const nlohmann::json& obj, std::string_view name, int64_t& out) {
  const nlohmann::json* m = member(obj, name);
  if (!m) return {};
  if (m->is_number_integer()) {
    out = m->get<int64_t>();
    return {};
  }
  if (m->is_number_unsigned()) return std::unexpected(wrongType(name, "a 64-bit integer"));
  if (m->is_number_float()) {
    double v = m->get<double>();
    if (v == std::trunc(v) && std::fabs(v) < 9.2e18) {
      out = static_cast<int64_t>(v);
      return {};
    }
  }
  return std::unexpected(wrongType(name, "an integer"));
}

}  // namespace base::json

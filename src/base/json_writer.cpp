/*
 * Builds JSON text by appending to one string as the calls come in, with a stack holding one Level
 * per open object or array. Keys and values first pass through beforeValue, which alone places
 * commas, so a new kind of value must call it too. Callers must pair each begin with its matching
 * end and give each key exactly one value. Parsed values and raw JSON text are replayed through
 * anyValue as the same calls, so they take on the writer's layout.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/utf8.h"

namespace base {

void appendJsonString(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      i++;
      continue;
    }
    size_t len = base::utf8::sequenceLength(s, i);
    // Moving on by a single byte tries the next one afresh, so a broken sequence gives one U+FFFD
    // per byte and a valid character behind it survives.
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
      i++;
      continue;
    }
    std::string_view seq = s.substr(i, len);
    // U+2028 and U+2029 may stand unescaped in JSON, but older JavaScript takes them as line ends
    // inside a string literal.
    if (seq == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (seq == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += seq;
    }
    i += len;
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no form for these; they never come from JSON input
    return;
  }
  char buf[64];
  std::to_chars_result r;
  // Whole numbers below 1e21 get all their digits, so 1e20 is a 1 with twenty zeros and not
  // "1e+20"; JavaScript changes form at the same limit. It also keeps the fixed form to 21 digits
  // and a sign, well within `buf`.
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, v);
  }
  std::string_view text(buf, r.ptr - buf);
  // Negative zero passes the whole-number test and is printed as "-0".
  if (text == "-0") text = "0";
  out += text;
}

void JsonWriter::newline(size_t depth) {
  if (indent_ == 0) return;
  out_ += '\n';
  out_.append(depth * indent_, ' ');
}

void JsonWriter::beforeValue() {
  // The key has already placed the comma and line break for this member, so its value only clears
  // the flag and follows on the same line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (!l.empty) out_ += ',';
  l.empty = false;
  newline(stack_.size());
}

void JsonWriter::open(char c) {
  // Must come before the push: the bracket counts as a member of the enclosing level, and the new
  // level has to start out empty.
  beforeValue();
  out_ += c;
  stack_.push_back(Level{});
}

void JsonWriter::close(char c) {
  // Read before the pop, which discards it. An empty container closes on the same line, as "[]";
  // otherwise the size after the pop is the parent's depth, which lines the bracket up with the
  // line that opened it. A level must be open here.
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline(stack_.size());
  out_ += c;
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
}

void JsonWriter::number(double v) {
  beforeValue();
  appendJsonNumber(out_, v);
}

void JsonWriter::integer(int64_t v) {
  beforeValue();
  out_ += std::to_string(v);
}

void JsonWriter::boolean(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::value(const nlohmann::json& v) { anyValue(v); }
void JsonWriter::value(const nlohmann::ordered_json& v) { anyValue(v); }

void JsonWriter::rawValue(std::string_view jsonText) {
  // Declared outside the call because `jsonText` may point into it until the parse is done.
  std::string storage;
  jsonText = json::withReplacements(jsonText, storage);
  // With exceptions off, a failed parse gives a discarded value, which anyValue writes as null
  // through its default case. The ordered type keeps the members in the order of the text.
  anyValue(nlohmann::ordered_json::parse(jsonText, nullptr, false));
}

template <class J>
void JsonWriter::anyValue(const J& v) {
  switch (v.type()) {
    case J::value_t::object:
      beginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        anyValue(it.value());
      }
      endObject();
      break;
    case J::value_t::array:
      beginArray();
      for (const auto& e : v) anyValue(e);
      endArray();
      break;
    case J::value_t::string:
      string(v.template get_ref<const std::string&>());
      break;
    case J::value_t::boolean:
      boolean(v.template get<bool>());
      break;
    case J::value_t::number_integer:
      integer(v.template get<int64_t>());
      break;
    case J::value_t::number_unsigned: {
      // Written here and not through integer(), since values above the int64_t maximum would not
      // fit its parameter.
      uint64_t u = v.template get<uint64_t>();
      beforeValue();
      out_ += std::to_string(u);
      break;
    }
    case J::value_t::number_float:
      // In the JSON library's own form, as the compact text kept in memory
      // has it: 1.0 stays 1.0 rather than becoming the integer 1, so the
      // value reads back as the same text.
      beforeValue();
      out_ += v.dump();
      break;
    default:
      null();
  }
}

}  // namespace base

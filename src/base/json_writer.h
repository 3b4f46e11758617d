// The one JSON writer of the system: files, replies and the print page's song.
//
// Members come out in the order they are written; numbers in the shortest form
// that reads back the same, integral values as integers; non-ASCII text
// unescaped, invalid UTF-8 replaced by U+FFFD; "<", ">", "&", U+2028 and U+2029
// escaped so the text can stand inside a page script. With an indent, nested
// values go on lines of their own (as files are written); without, compact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace base {

class JsonWriter {
 public:
  explicit JsonWriter(int indent = 0) : indent_(indent) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);

  void string(std::string_view s);
  void number(double v);
  void integer(int64_t v);
  void boolean(bool v);
  void null();
  // Any parsed value, object members in the value's own order (ascending for
  // json, as read for ordered_json).
  void value(const nlohmann::json& v);
  void value(const nlohmann::ordered_json& v);
  // A JSON text, re-written by these rules; null when it does not parse. Read
  // as the readers of json_read.h read: broken text in strings becomes U+FFFD.
  void rawValue(std::string_view jsonText);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void open(char c);
  void close(char c);
  void newline(size_t depth);
  template <class J>
  void anyValue(const J& v);

  struct Level {
    bool empty = true;
  };
  int indent_;
  std::string out_;
  std::vector<Level> stack_;
  bool afterKey_ = false;
};

// Appends `s` as a JSON string literal, quotes included, under the rules above.
void appendJsonString(std::string& out, std::string_view s);

// Appends the shortest text of `v` that reads back the same.
void appendJsonNumber(std::string& out, double v);

}  // namespace base

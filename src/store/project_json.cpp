// The JSON form of a project and its lines: written through the one
// JsonWriter, read with the typed reads of json_read.
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/json_writer.h"
#include "store/project.h"

namespace store {

// Start, end and text are written even when zero or empty; the other members only when set, since
// lineFromJSON gives a missing member its default. The order of members is part of the stored
// form: tests compare the written text whole.
void writeLine(base::JsonWriter& w, const Line& l) {
  w.beginObject();
  w.key("start");
  w.number(l.Start);
  w.key("end");
  w.number(l.End);
  w.key("text");
  w.string(l.Text);
  if (!l.Trans.empty()) {
    w.key("trans");
    w.string(l.Trans);
  }
  if (!l.Words.empty()) {
    w.key("words");
    w.beginArray();
    for (double t : l.Words) w.number(t);
    w.endArray();
  }
  if (l.Check) {
    w.key("check");
    w.boolean(true);
  }
  if (l.Stanza) {
    w.key("stanza");
    w.boolean(true);
  }
  // voiceOf turns anything but 1, 2 and 3 into kEveryone, so a Voice of -1 left by lineFromJSON
  // leaves no member and the record reads back as sung by everyone.
  if (Voice v = voiceOf(l); v != kEveryone) {
    w.key("voice");
    w.integer(v);
  }
  if (l.EndSet) {
    w.key("endSet");
    w.boolean(true);
  }
  w.endObject();
}

void writeTags(base::JsonWriter& w, const Tags& tags) {
  w.beginObject();
  for (const auto& [key, value] : tags) {
    w.key(key);
    w.string(value);
  }
  w.endObject();
}

namespace {

// "tags": an object of strings (null or missing: none).
base::Status tagsFromJSON(const nlohmann::json& v, Tags& tags) {
  if (v.is_null()) return {};
  if (!v.is_object()) return base::fail("invalid JSON: member \"tags\" must be an object");
  // nlohmann's default object keeps its keys sorted, so the tags arrive in key order, not in that
  // of the text. A failure part way leaves `tags` half filled; projectFromJSON then drops the
  // whole project.
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return base::fail("invalid JSON: a tag must be a string");
    tags.emplace_back(it.key(), it.value().get<std::string>());
  }
  return {};
}

std::expected<Line, base::Error> lineFromJSON(const nlohmann::json& v) {
  Line l;
  if (v.is_null()) return l;  // as a missing member: the zero line
  if (!v.is_object()) return base::fail("invalid JSON: a line must be an object");
  if (auto s = base::json::get(v, "start", l.Start); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "end", l.End); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "text", l.Text); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "trans", l.Trans); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "words", l.Words); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "check", l.Check); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "stanza", l.Stanza); !s) return std::unexpected(s.error());
  if (auto s = base::json::get(v, "endSet", l.EndSet); !s) return std::unexpected(s.error());
  // Kept as written when it is an integer, so that `validLines` can refuse a
  // bad one by name (anything past int's range is as bad as 4); the writer
  // above writes none but 1, 2 and 3.
  int64_t voice = l.Voice;
  if (auto s = base::json::get(v, "voice", voice); !s) return std::unexpected(s.error());
  // The range is checked on the 64-bit value, before the cast: 4294967298 is 2^32 + 2 and would
  // narrow to a valid-looking 2. Everything out of range becomes -1, which validLines refuses.
  l.Voice = voice >= 0 && voice <= kBothVoices ? static_cast<int>(voice) : -1;
  return l;
}

}  // namespace

void writeProject(base::JsonWriter& w, const Project& p) {
  w.beginObject();
  w.key("id");
  w.string(p.ID);
  w.key("title");
  w.string(p.Title);
  w.key("file");
  w.string(p.File);
  w.key("mime");
  w.string(p.Mime);
  w.key("size");
  w.integer(p.Size);
  w.key("created");
  w.integer(p.Created);
  w.key("lang");
  w.string(p.Lang);
  w.key("translate");
  w.boolean(p.Translate);
  if (!p.Model.empty()) {
    w.key("model");
    w.string(p.Model);
  }
  w.key("lines");
  // A listing entry says null rather than [] so that its lines read as not given, not as none.
  // Reading takes null as an empty list and does not set Listed again.
  if (p.Listed) {
    w.null();
  } else {
    w.beginArray();
    for (const Line& l : p.Lines) writeLine(w, l);
    w.endArray();
  }
  if (p.Count != 0) {
    w.key("count");
    w.integer(p.Count);
  }
  if (!p.FileTags.empty()) {
    w.key("tags");
    writeTags(w, p.FileTags);
  }
  if (!p.Upload.empty()) {
    w.key("upload");
    writeRemoteFile(w, p.Upload);
  }
  if (p.Sound != 0) {
    w.key("sound");
    w.integer(p.Sound);
  }
  w.endObject();
}

std::string projectJSON(const Project& p, int indent) {
  base::JsonWriter w(indent);
  writeProject(w, p);
  return w.take();
}

// One bad line fails the whole array, so a caller gets every line or an error.
std::expected<std::vector<Line>, base::Error> parseLines(const nlohmann::json& array) {
  std::vector<Line> lines;
  if (array.is_null()) return lines;
  if (!array.is_array()) return base::fail("invalid JSON: member \"lines\" must be an array");
  lines.reserve(array.size());
  for (const auto& v : array) {
    auto l = lineFromJSON(v);
    if (!l) return std::unexpected(l.error());
    lines.push_back(std::move(*l));
  }
  return lines;
}

// Checks types, not limits: 3,000 lines or a malformed "id" still parse, and validLines and
// validID judge them later. Members are looked up by name, which is why unknown ones pass
// unnoticed, and the first failure ends the reading.
std::expected<Project, base::Error> projectFromJSON(const nlohmann::json& v) {
  if (auto s = base::json::expectObject(v); !s) return std::unexpected(s.error());
  Project p;
  // Only the first entry spells out std::pair: it fixes the element type that the bare braces
  // after it convert to. A new string member needs an entry here and its lines in writeProject, or
  // it is lost at the next save.
  for (auto [name, field] : {std::pair{"id", &p.ID},
                             {"title", &p.Title},
                             {"file", &p.File},
                             {"mime", &p.Mime},
                             {"lang", &p.Lang},
                             {"model", &p.Model}}) {
    if (auto s = base::json::get(v, name, *field); !s) return std::unexpected(s.error());
  }
  for (auto [name, field] :
       {std::pair{"size", &p.Size}, {"created", &p.Created}, {"count", &p.Count}, {"sound", &p.Sound}}) {
    if (auto s = base::json::get(v, name, *field); !s) return std::unexpected(s.error());
  }
  if (auto s = base::json::get(v, "translate", p.Translate); !s) return std::unexpected(s.error());
  if (auto it = v.find("lines"); it != v.end()) {
    auto lines = parseLines(*it);
    if (!lines) return std::unexpected(lines.error());
    p.Lines = std::move(*lines);
  }
  if (auto it = v.find("tags"); it != v.end()) {
    if (auto s = tagsFromJSON(*it, p.FileTags); !s) return std::unexpected(s.error());
  }
  if (auto it = v.find("upload"); it != v.end()) {
    if (auto s = remoteFileFromJSON(*it, p.Upload); !s) return std::unexpected(s.error());
  }
  return p;
}

// The text must be one JSON value and nothing more: `{"id":"abcdef01"} x` fails although the
// object itself is whole.
std::expected<Project, base::Error> parseProject(std::string_view text) {
  auto doc = base::json::parseWhole(text);
  if (!doc) return std::unexpected(doc.error());
  return projectFromJSON(*doc);
}

}  // namespace store

// Fuzzes "/api/upload" through its name header: the percent-decoding of
// "X-Name", the base name, the extension rules and the cut of a long name. The
// endpoint runs for real over a private home folder; what it stores is compared
// with the rules worked out here on their own.
//
// Input: one byte giving the body's length (0 to 3), the body, then X-Name.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "fuzz/check.h"
#include "fuzz/memory_http.h"
#include "fuzz/temp_home.h"
#include "platform/files.h"
#include "shell/app.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "web/endpoints.h"

namespace {

namespace fs = std::filesystem;

std::optional<std::string> decodeQuery(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] != '%') {
      out += s[i];
    } else {
      if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        return std::nullopt;
      }
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

// The last element of a slash-separated path, trailing slashes ignored.
std::string lastElement(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s.empty()) return ".";
  if (s.find_first_not_of('/') == std::string::npos) return "/";
  return s.substr(s.rfind('/') + 1);
}

std::string mimeOf(const std::string& ext) {
  static const std::pair<const char*, const char*> kTable[] = {
      {".mp3", "audio/mp3"},   {".wav", "audio/wav"},   {".m4a", "audio/m4a"},
      {".aac", "audio/aac"},   {".ogg", "audio/ogg"},   {".oga", "audio/ogg"},
      {".flac", "audio/flac"}, {".opus", "audio/opus"}, {".weba", "audio/webm"},
      {".aiff", "audio/aiff"}, {".aif", "audio/aiff"},  {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},   {".mov", "video/mov"},   {".webm", "video/webm"},
      {".mpeg", "video/mpeg"}, {".mpg", "video/mpeg"}};
  for (auto [e, m] : kTable) {
    if (ext == e) return m;
  }
  return "";
}

// A name longer than a title may be is cut: to at most kMaxTitle code points
// (a byte that starts no valid sequence counts as one), back to the last word
// break among the last 20 when the cut falls inside a word, and without the
// breaks just before the cut.
std::string fitted(const std::string& name) {
  struct CodePoint {
    size_t end;
    bool wordBreak;
  };
  std::vector<CodePoint> cps;
  for (size_t i = 0; i < name.size();) {
    size_t len = base::utf8::sequenceLength(name, i);
    char32_t c = len ? base::utf8::decode(name, i, len) : 0;
    bool wordBreak = base::utf8::isSpace(c) || c == '_' || c == '-' || c == '.';
    i += len ? len : 1;
    cps.push_back({i, wordBreak});
  }
  if (cps.size() <= store::kMaxTitle) return name;
  size_t keep = store::kMaxTitle;
  for (size_t k = keep; !cps[keep].wordBreak && k > store::kMaxTitle - 20; k--) {
    if (cps[k - 1].wordBreak) {
      keep = k - 1;
      break;
    }
  }
  while (keep > 0 && cps[keep - 1].wordBreak) keep--;
  return keep == 0 ? "" : name.substr(0, cps[keep - 1].end);
}

size_t entries(const std::string& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) n++;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  if (size < 1) return 0;
  size_t bodyLen = std::min<size_t>(data[0] % 4, size - 1);
  std::string body(reinterpret_cast<const char*>(data) + 1, bodyLen);
  std::string name(reinterpret_cast<const char*>(data) + 1 + bodyLen, size - 1 - bodyLen);

  // The rules, worked out here.
  std::string base = lastElement(decodeQuery(name).value_or(""));
  size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string mime = mimeOf(ext);
  std::string title = fitted(dot == std::string::npos ? base : base.substr(0, dot));
  if (title.empty()) title = "שיר";

  shell::App app;
  web::Request req = memoryRequest("POST", "/api/upload", {{"X-Name", name}}, body);
  MemoryResponse res;
  auto status = web::uploadEndpoint(app, res, req);
  std::string projects = shell::projectsDir();

  if (mime.empty() || body.empty()) {
    FUZZ_CHECK(!status.has_value(), "refused");
    FUZZ_CHECK(status.error().message ==
                   (mime.empty() ? "סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4"
                                 : "הקובץ גדול מדי או שההעלאה נקטעה (עד 600MB)"),
               "the refusal's message");
    FUZZ_CHECK(entries(projects) == 0, "a refused upload leaves no folder");
    return 0;
  }
  FUZZ_CHECK(status.has_value() && res.sentStatus == 200, "accepted");
  auto reply = nlohmann::json::parse(res.body);
  std::string id = reply["id"];
  FUZZ_CHECK(shell::validID(id), "a valid identifier");
  auto stored = store::loadProject(id);
  FUZZ_CHECK(stored.has_value(), "the new song loads");
  FUZZ_CHECK(res.body == store::projectJSON(*stored, 0) + "\n", "the reply is the stored record");
  // A title that is not valid UTF-8 is stored with U+FFFD in its place, as
  // every text is; compare what the stored form makes of the expected title.
  store::Project expect;
  expect.Title = title;
  auto expectStored = store::parseProject(store::projectJSON(expect, 2));
  FUZZ_CHECK(stored->Title == expectStored->Title,
             "title is the base name without extension, cut to fit");
  FUZZ_CHECK(stored->File == "song" + ext && stored->Mime == mime, "file name and type");
  FUZZ_CHECK(stored->Size == static_cast<int64_t>(body.size()) && stored->Lines.empty(),
             "size and no lines");
  auto media = platform::readFile(stored->path());
  FUZZ_CHECK(media && *media == body, "the body is the media file");
  FUZZ_CHECK(entries(projects) == 1 && entries(stored->dir()) == 2,
             "one folder with the record and the media file");
  fs::remove_all(stored->dir());
  return 0;
}

// Taking a song out of the program: the print page, its address, the export
// files in the output folder, and opening the folder, a file in it or one of
// a few fixed web pages.
#include <array>
#include <string_view>

#include "base/json_read.h"
#include "export/credit.h"
#include "export/docx.h"
#include "export/pdf.h"
#include "export/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/browser.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr size_t kBodyLimit = 4096;
constexpr int kFileMode = 0644;
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

constexpr std::string_view kNoLines = "עדיין אין מילים לשמור";
constexpr std::string_view kNoFolder = "לא הצלחנו ליצור את התיקייה";
constexpr std::string_view kUnknownKind = "סוג קובץ לא מוכר";
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?";
constexpr std::string_view kNoPDF =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";

// The web pages the page may ask to open, compared byte for byte: where the
// user makes a Gemini API key, the Gemini API terms, and the maker's site.
const std::array<std::string, 3>& openableAddresses() {
  static const std::array<std::string, 3> addresses = {
      "https://aistudio.google.com/app/apikey",
      "https://ai.google.dev/gemini-api/terms",
      "https://" + std::string(kSiteHost) + "/",
  };
  return addresses;
}

// The members these routes read. A body that does not parse, or a member of
// another type, leaves the member empty or false.
struct Body {
  std::string id, kind, path, url;
  bool trans = false;
  bool rtl = false;  // subtitle lines with Hebrew wrapped for players (`rightToLeft`)
};

Body readBody(Request& req) {
  Body b;
  auto v = readJSON(req, kBodyLimit);
  if (!v || !v->is_object()) return b;
  (void)json::get(*v, "id", b.id);
  (void)json::get(*v, "kind", b.kind);
  (void)json::get(*v, "path", b.path);
  (void)json::get(*v, "url", b.url);
  (void)json::get(*v, "trans", b.trans);
  (void)json::get(*v, "rtl", b.rtl);
  return b;
}

// `printPage` with "__SONG__" and "__TRANS__" replaced once each, where they
// stand in the template (never inside the song's own text).
std::string fillSong(const std::string& printPage, const std::string& song, bool trans) {
  struct Slot {
    size_t at;
    std::string_view mark, value;
  } slots[] = {{printPage.find("__SONG__"), "__SONG__", song},
               {printPage.find("__TRANS__"), "__TRANS__", trans ? "true" : "false"}};
  if (slots[1].at < slots[0].at) std::swap(slots[0], slots[1]);
  std::string out;
  size_t from = 0;
  for (const Slot& s : slots) {
    if (s.at == std::string::npos) continue;
    out.append(printPage, from, s.at - from);
    out += s.value;
    from = s.at + s.mark.size();
  }
  out.append(printPage, from);
  return out;
}

// A new file under the first free name that `uniquePath` offers, created
// exclusively so that an export never replaces a file, not even one that
// another export created a moment ago: then the next name is tried.
struct Reserved {
  std::string path;
  platform::OutFile file;
};

std::expected<Reserved, Error> reserve(const std::string& dir, const std::string& base,
                                       const std::string& ext) {
  std::string last;
  for (;;) {
    std::string path = uniquePath(dir, base, ext);
    auto file = platform::OutFile::create(path, kFileMode, platform::OutFile::Mode::kExclusive);
    if (file) return Reserved{path, std::move(*file)};
    // Only a name taken in the meantime is worth another try; the same name
    // twice means every candidate is taken.
    if (path == last || platform::presence(path) != platform::Presence::kExists) {
      return std::unexpected(file.error());
    }
    last = path;
  }
}

// The kinds of export: the name the page sends, what follows the base name,
// and the extension.
struct Kind {
  std::string_view name, suffix, ext;
};
constexpr Kind kKinds[] = {
    {"srt", "", ".srt"},   {"srt-he", " - תרגום", ".srt"}, {"vtt", "", ".vtt"},
    {"vtt-he", " - תרגום", ".vtt"}, {"lrc", "", ".lrc"},   {"txt", "", ".txt"},
    {"docx", "", ".docx"}, {"pdf", "", ".pdf"},
};

std::string withCRLF(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The export's bytes for every kind but "pdf"; the error is the reply.
// WebVTT is UTF-8 by definition and has no byte-order mark.
std::expected<std::string, Error> content(std::string_view kind, const Project& p, bool trans,
                                          bool rtl) {
  std::string bom(kBOM);
  if (kind == "srt") return bom + toSRT(p, trans, false, rtl);
  if (kind == "srt-he") return bom + toSRT(p, false, true, rtl);
  if (kind == "vtt") return toVTT(p, trans, false, rtl);
  if (kind == "vtt-he") return toVTT(p, false, true, rtl);
  if (kind == "lrc") return bom + toLRC(p, trans, rtl);
  if (kind == "txt") return bom + withCRLF(toTXT(p, trans));
  return buildDocx(p, trans);
}

// Writes the export into its reserved file and flushes it, and its name in
// `dir`, to the disk: a file the page has announced survives a power cut.
Status writeAll(platform::OutFile& file, std::string_view data, const std::string& dir) {
  if (auto s = file.write(data); !s) return s;
  if (auto s = file.sync(); !s) return s;
  if (auto s = file.close(); !s) return s;
  return platform::syncDir(dir);
}

}  // namespace

void printRoute(App& app, const std::string& printPage, Request& req, Response& res) {
  if (!queryTokenOK(app, req)) {
    errorReply(res, 403, "forbidden");
    return;
  }
  auto p = loadProject(req.query("id"));
  if (!p) {
    notFound(res);
    return;
  }
  page(res, fillSong(printPage, projectJSON(*p, 0), req.query("trans") == "1"));
}

Status printEndpoint(App& app, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  std::string url = "/print?k=" + app.token + "&id=" + b.id + (b.trans ? "&trans=1" : "") +
                    "&auto=1";
  reply(res, [&](JsonWriter& w) {
    w.beginObject();
    w.key("url");
    w.string(url);
    w.endObject();
  });
  return {};
}

Status exportEndpoint(App& app, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  if (p->Lines.empty()) return fail(std::string(kNoLines));
  std::string dir = outputDir();
  if (!platform::makeDirs(dir)) return fail(std::string(kNoFolder) + " " + dir);
  std::string base = fileName(p->Title);

  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    if (k.name == b.kind) kind = &k;
  }
  if (!kind) return fail(std::string(kUnknownKind));
  std::string stem = base + std::string(kind->suffix);
  std::string ext(kind->ext);

  std::string path;
  if (kind->name == "pdf") {
    auto reserved = reserve(dir, stem, ext);
    if (!reserved) return fail(std::string(kNotSaved));
    path = reserved->path;
    (void)reserved->file.close();
    std::string url = "http://127.0.0.1:" + std::to_string(app.port) + "/print?k=" + app.token +
                      "&id=" + b.id + (b.trans ? "&trans=1" : "");
    if (!makePDF(url, path)) {
      (void)platform::removeAll(path);
      return fail(std::string(kNoPDF));
    }
  } else {
    auto data = content(kind->name, *p, b.trans, b.rtl);
    if (!data) return std::unexpected(data.error());
    auto reserved = reserve(dir, stem, ext);
    if (!reserved) return fail(std::string(kNotSaved));
    path = reserved->path;
    if (!writeAll(reserved->file, *data, dir)) {
      (void)platform::removeAll(path);
      return fail(std::string(kNotSaved));
    }
  }

  reply(res, [&](JsonWriter& w) {
    w.beginObject();
    w.key("name");
    w.string(platform::baseName(path));
    w.key("path");
    w.string(path);
    w.endObject();
  });
  return {};
}

Status openEndpoint(App&, Response& res, Request& req) {
  Body b = readBody(req);
  if (!b.url.empty()) {
    for (const std::string& address : openableAddresses()) {
      if (b.url == address) {
        openPath(address);
        reply(res, "true");
        return {};
      }
    }
    return fail("forbidden");
  }
  std::string folder = platform::cleanPath(outputDir());
  std::string target = b.path.empty() ? folder : platform::cleanPath(b.path);
  if (target != folder && platform::parentPath(target) != folder) return fail("forbidden");
  (void)platform::makeDirs(folder);
  openPath(target);
  reply(res, "true");
  return {};
}

}  // namespace web

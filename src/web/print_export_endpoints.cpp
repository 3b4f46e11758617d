// Taking a song out of the program: the print page, its address, the export
// files in the output folder, and opening the folder, a file in it or one of
// a few fixed web pages.
#include <string_view>

#include "base/json_read.h"
#include "export/export_file.h"
#include "export/openable.h"
#include "export/print_address.h"
#include "export/written_files.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/browser.h"
#include "shell/folders.h"
#include "store/project.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"
#include "web/print_keys.h"

namespace web {

namespace {

constexpr size_t kBodyLimit = 4096;

// The members these routes read. A body that does not parse, or a member of
// another type, leaves the member empty or false.
struct Body {
  std::string id, kind, path, url;
  exports::Choices choices;
};

Body readBody(Request& req) {
  Body b;
  auto v = readJSON(req, kBodyLimit);
  if (!v || !v->is_object()) return b;
  (void)base::json::get(*v, "id", b.id);
  (void)base::json::get(*v, "kind", b.kind);
  (void)base::json::get(*v, "path", b.path);
  (void)base::json::get(*v, "url", b.url);
  (void)base::json::get(*v, "trans", b.choices.trans);
  (void)base::json::get(*v, "rtl", b.choices.rtl);
  (void)base::json::get(*v, "replace", b.choices.replace);
  (void)base::json::get(*v, "lead", b.choices.lead);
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

}  // namespace

void printRoute(shell::App& app, const std::string& printPage, Request& req, Response& res) {
  // The page's own print window comes with the token; the headless browser
  // with a key of its own.
  if (!queryTokenOK(app, req) && !takePrintKey(app, req.query("k"))) {
    errorReply(res, 403, "forbidden");
    return;
  }
  auto p = store::loadProject(req.query("id"));
  if (!p) {
    notFound(res);
    return;
  }
  page(res, fillSong(printPage, store::projectJSON(*p, 0), req.query("trans") == "1"));
}

base::Status printEndpoint(shell::App& app, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = store::loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  std::string url = exports::printAddress(app.token, b.id, b.choices.trans) + "&auto=1";
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("url");
    w.string(url);
    w.endObject();
  });
  return {};
}

base::Status exportEndpoint(shell::App& app, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = store::loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  std::string printURL = "http://127.0.0.1:" + std::to_string(app.port) +
                         exports::printAddress(issuePrintKey(app), b.id, b.choices.trans);
  auto done = exports::exportSong(*p, b.kind, b.choices, printURL);
  if (!done) return std::unexpected(done.error());
  // After name and path, only what applies: lines left out or reordered, the
  // earlier file this one may replace, or that it replaced it.
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("name");
    w.string(platform::baseName(done->path));
    w.key("path");
    w.string(done->path);
    if (done->untimed > 0) {
      w.key("untimed");
      w.integer(static_cast<int64_t>(done->untimed));
    }
    if (!done->outOfOrder.empty()) {
      w.key("outOfOrder");
      w.beginArray();
      for (auto [first, second] : done->outOfOrder) {
        w.beginArray();
        w.integer(static_cast<int64_t>(first));
        w.integer(static_cast<int64_t>(second));
        w.endArray();
      }
      w.endArray();
    }
    if (!done->earlier.empty()) {
      w.key("earlier");
      w.string(done->earlier);
    }
    if (done->replaced) {
      w.key("replaced");
      w.boolean(true);
    }
    w.endObject();
  });
  return {};
}

base::Status exportReplaceEndpoint(shell::App&, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = store::loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  auto path = exports::replaceEarlier(*p, b.kind, shell::outputDir());
  if (!path) return std::unexpected(path.error());
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("name");
    w.string(platform::baseName(*path));
    w.key("path");
    w.string(*path);
    w.endObject();
  });
  return {};
}

base::Status openEndpoint(shell::App&, Response& res, Request& req) {
  Body b = readBody(req);
  if (!b.url.empty()) {
    if (!exports::openableAddress(b.url)) return base::fail("forbidden");
    shell::openPath(b.url);
    reply(res, "true");
    return {};
  }
  auto target = exports::openablePath(b.path);
  if (!target) return std::unexpected(target.error());
  shell::openPath(*target);
  reply(res, "true");
  return {};
}

}  // namespace web

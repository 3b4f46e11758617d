// Taking a song out of the program: the print page, its address, the export
// files in the output folder, and opening the folder, a file in it or one of
// a few fixed web pages.
#include <string_view>

#include "base/json_read.h"
#include "export/export_file.h"
#include "export/openable.h"
#include "export/points.h"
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
#include "web/print_page.h"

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
  (void)base::json::get(*v, "plain", b.choices.plain);
  (void)base::json::get(*v, "breaks", b.choices.breaks);
  (void)base::json::get(*v, "lead", b.choices.lead);
  return b;
}

}  // namespace

void replyExported(Response& res, const exports::Exported& done) {
  // After name and path, only what applies: lines left out or reordered, the
  // earlier file this one may replace, or that it replaced it.
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("name");
    w.string(platform::baseName(done.path));
    w.key("path");
    w.string(done.path);
    if (done.untimed > 0) {
      w.key("untimed");
      w.integer(static_cast<int64_t>(done.untimed));
    }
    if (!done.outOfOrder.empty()) {
      w.key("outOfOrder");
      w.beginArray();
      for (auto [first, second] : done.outOfOrder) {
        w.beginArray();
        w.integer(static_cast<int64_t>(first));
        w.integer(static_cast<int64_t>(second));
        w.endArray();
      }
      w.endArray();
    }
    if (!done.earlier.empty()) {
      w.key("earlier");
      w.string(done.earlier);
    }
    if (done.replaced) {
      w.key("replaced");
      w.boolean(true);
    }
    w.endObject();
  });
}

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
  if (req.query("plain") == "1") *p = exports::withoutPoints(*p);
  page(res, fillPrintPage(printPage, store::projectJSON(*p, 0), "null", req.query("trans") == "1"));
}

base::Status printEndpoint(shell::App& app, Response& res, Request& req) {
  Body b = readBody(req);
  auto p = store::loadProject(b.id);
  if (!p) return std::unexpected(p.error());
  std::string url = exports::printAddress(app.token, b.id, b.choices.trans, b.choices.plain) + "&auto=1";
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
                         exports::printAddress(issuePrintKey(app), b.id, b.choices.trans, b.choices.plain);
  auto done = exports::exportSong(*p, b.kind, b.choices, printURL);
  if (!done) return std::unexpected(done.error());
  replyExported(res, *done);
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

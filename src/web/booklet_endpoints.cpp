// The songbook: its print page, that page's address for the page's own print
// window, and the booklet written as a PDF or Word file into the output folder.
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "export/booklet.h"
#include "export/export_file.h"
#include "export/points.h"
#include "platform/folders.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"
#include "web/print_keys.h"
#include "web/print_page.h"

namespace web {

namespace {

// Room for 200 ids and the 200 titles the page shows for them.
constexpr size_t kBodyLimit = 256 * 1024;
constexpr std::string_view kBookPage = "/book";

struct BookBody {
  exports::BookletOrder order;
  std::string kind;
  exports::Choices choices;
};

// Strings of an array member; anything else in it reads as "" (an id that
// `loadBooklet` refuses, a title it does not show).
std::vector<std::string> strings(const nlohmann::json& v, std::string_view name) {
  std::vector<std::string> out;
  auto it = v.find(name);
  if (it == v.end() || !it->is_array()) return out;
  for (const auto& s : *it) out.push_back(s.is_string() ? s.get<std::string>() : "");
  return out;
}

BookBody readBookBody(Request& req) {
  BookBody b;
  auto v = readJSON(req, kBodyLimit);
  if (!v || !v->is_object()) return b;
  b.order.IDs = strings(*v, "ids");
  b.order.Titles = strings(*v, "titles");
  (void)base::json::get(*v, "name", b.order.Name);
  (void)base::json::get(*v, "date", b.order.Date);
  (void)base::json::get(*v, "kind", b.kind);
  (void)base::json::get(*v, "trans", b.choices.trans);
  (void)base::json::get(*v, "plain", b.choices.plain);
  return b;
}

std::string bookAddress(std::string_view key, const BookBody& b) {
  return std::string(kBookPage) + "?k=" + std::string(key) +
         exports::bookletQuery(b.order, b.choices.trans, b.choices.plain);
}

}  // namespace

void bookRoute(shell::App& app, const std::string& printPage, Request& req, Response& res) {
  if (!queryTokenOK(app, req) && !takePrintKey(app, req.query("k"), kBookPage)) {
    errorReply(res, 403, "forbidden");
    return;
  }
  exports::BookletOrder order{exports::splitIDs(req.query("ids")), {}, req.query("name"),
                              req.query("date")};
  auto b = exports::loadBooklet(order);
  if (!b) {
    notFound(res);
    return;
  }
  if (req.query("plain") == "1") {
    b->Name = exports::withoutPoints(b->Name);
    for (store::Project& p : b->Songs) p = exports::withoutPoints(p);
  }
  page(res, fillPrintPage(printPage, "null", exports::bookletJSON(*b), req.query("trans") == "1"));
}

base::Status bookletPrintEndpoint(shell::App& app, Response& res, Request& req) {
  BookBody b = readBookBody(req);
  // Checked now, so that the page hears of a song gone before a window opens.
  auto booklet = exports::loadBooklet(b.order);
  if (!booklet) return std::unexpected(booklet.error());
  std::string url = bookAddress(app.token, b) + "&auto=1";
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("url");
    w.string(url);
    w.endObject();
  });
  return {};
}

base::Status bookletEndpoint(shell::App& app, Response& res, Request& req) {
  BookBody b = readBookBody(req);
  auto booklet = exports::loadBooklet(b.order);
  if (!booklet) return std::unexpected(booklet.error());
  std::string printURL = "http://127.0.0.1:" + std::to_string(app.port) +
                         bookAddress(issuePrintKey(app, kBookPage), b);
  auto done = exports::exportBooklet(*booklet, b.kind, b.choices, printURL);
  if (!done) return std::unexpected(done.error());
  replyExported(res, *done);
  return {};
}

}  // namespace web

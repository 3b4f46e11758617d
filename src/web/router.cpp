/*
 * Builds the single function that answers each request, after turning the two page templates into
 * finished text. A request passes the Host check, then an exact path lookup in a table, and what
 * matches nothing lands in a fallback that gives the main page or a 404. API routes are wrapped in
 * a guard, while the page, library and media routes are called directly. Table, pages and fallback
 * live in one shared block; `app` is held by reference, so it must outlive the returned handler.
 */
#include "web/router.h"

#include <memory>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "base/ascii.h"
#include "base/base64.h"
#include "base/json_writer.h"
#include "export/credit.h"
#include "base/version.h"
#include "platform/system.h"
#include "web/endpoints.h"
#include "web/page_constants.h"
#include "web/envelope.h"

namespace web {

namespace {

// The search resumes behind the inserted text, so a `to` that contains `from` cannot loop: "aXbX"
// with "X" to "XX" gives "aXXbXX". `from` must not be empty, since an empty string is found at
// every position and the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// Only the page's own origin may reach the server: a foreign Host means a
// page of another site resolving its name to the loopback address.
bool hostOK(const shell::App& app, const Request& req) {
  std::string host = req.header("Host");
  std::string port = ":" + std::to_string(app.port);
  if (host == "127.0.0.1" + port) return true;
  return base::equalsNoCase(host, "localhost" + port);
}

}  // namespace

// Each pass scans what the earlier passes left, so a value that contains the name of a later
// placeholder is expanded too. Names outside the list, such as "__SONG__", stay as they are.
std::string fill(const shell::App& app, std::string_view html) {
  std::string out(html);
  std::string credit;
  // The JSON form brings its own quotes and escapes, so the template must not put quotes around
  // this placeholder.
  base::appendJsonString(credit, exports::creditLine());
  replaceAll(out, "__TOKEN__", app.token);
  replaceAll(out, "__EMBLEM__", "data:image/png;base64," + base::base64::encode(assets::emblem));
  replaceAll(out, "__LOGO__", "data:image/webp;base64," + base::base64::encode(assets::logo));
  replaceAll(out, "__CREDITJSON__", credit);
  replaceAll(out, "__TITLE__", "Lyrafon");
  replaceAll(out, "__VERSION__", base::version());
  replaceAll(out, "__SYSTEM__", platform::systemName());
  replaceAll(out, "__SERVER__", pageConstants());
  return out;
}

Handler handler(shell::App& app) {
  struct Routes {
    std::string mainPage, printPage;
    // Whatever matches no route of `table`: the main page at "/", else 404.
    Handler fallback;
    std::vector<std::pair<std::string, Handler>> table;
  };
  auto r = std::make_shared<Routes>();
  // The token is baked in here; changing `app.token` afterwards would not reach these pages.
  r->mainPage = fill(app, assets::mainPage);
  r->printPage = fill(app, assets::printPage);

  // Binds `app` to a plain endpoint function and puts the guard in front. Guarded endpoints take
  // the response first, table routes the request first.
  auto api = [&app](base::Status (*endpoint)(shell::App&, Response&, Request&)) {
    return guard(app, [&app, endpoint](Response& res, Request& req) {
      return endpoint(app, res, req);
    });
  };
  // A route that is read with GET and written with POST.
  using EndpointFn = base::Status (*)(shell::App&, Response&, Request&);
  auto apiGetPost = [&app](EndpointFn get, EndpointFn post) {
    auto bind = [&app](EndpointFn endpoint) -> Endpoint {
      return [&app, endpoint](Response& res, Request& req) { return endpoint(app, res, req); };
    };
    return guard(app, bind(get), bind(post));
  };
  // A raw pointer, because these lambdas are stored inside the block itself: a shared_ptr in them
  // would form a cycle and the block would never be freed.
  Routes* routes = r.get();
  r->fallback = [routes](Request& req, Response& res) {
    if (req.path() == "/") {
      page(res, routes->mainPage);
    } else {
      notFound(res);
    }
  };
  r->table = {
      {"/print",
       [&app, routes](Request& req, Response& res) {
         printRoute(app, routes->printPage, req, res);
       }},
      {"/book",
       [&app, routes](Request& req, Response& res) {
         bookRoute(app, routes->printPage, req, res);
       }},
      {"/lib/mediabunny.js",
       [](Request& req, Response& res) {
         library(req, res, "text/javascript; charset=utf-8", assets::mediaLibrary);
       }},
      {"/lib/mediabunny.LICENSE.txt",
       [](Request& req, Response& res) {
         library(req, res, "text/plain; charset=utf-8", assets::mediaLibraryLicence);
       }},
      {"/media", [&app](Request& req, Response& res) { mediaRoute(app, req, res); }},
      {"/api/state", api(stateEndpoint)},
      {"/api/ping", api(pingEndpoint)},
      {"/api/accept", api(acceptEndpoint)},
      {"/api/options", api(optionsEndpoint)},
      {"/api/models", api(modelsEndpoint)},
      {"/api/settings", api(settingsEndpoint)},
      {"/api/upload", api(uploadEndpoint)},
      {"/api/transcribe", api(transcribeEndpoint)},
      {"/api/transcribe/cancel", api(transcribeCancelEndpoint)},
      {"/api/projects", api(projectsEndpoint)},
      {"/api/project", api(projectEndpoint)},
      {"/api/project/save", api(projectSaveEndpoint)},
      {"/api/project/delete", api(projectDeleteEndpoint)},
      {"/api/project/previous", api(projectPreviousEndpoint)},
      {"/api/print", api(printEndpoint)},
      {"/api/export", api(exportEndpoint)},
      {"/api/export/replace", api(exportReplaceEndpoint)},
      {"/api/booklet", api(bookletEndpoint)},
      {"/api/booklet/print", api(bookletPrintEndpoint)},
      {"/api/export/video/start", api(videoStartEndpoint)},
      {"/api/export/video/piece", api(videoPieceEndpoint)},
      {"/api/export/video/finish", api(videoFinishEndpoint)},
      {"/api/export/video/cancel", api(videoCancelEndpoint)},
      {"/api/open", api(openEndpoint)},
      {"/api/import", api(importEndpoint)},
      {"/api/peaks", apiGetPost(peaksGetEndpoint, peaksPostEndpoint)},
      {"/api/sound", api(soundEndpoint)},
  };

  return [&app, r](Request& req, Response& res) {
    // Checked before the lookup, so a foreign Host gets 403 even for a path that does not exist.
    if (!hostOK(app, req)) {
      errorReply(res, 403, "forbidden");
      return;
    }
    // Exact paths; whatever matches none goes to the fallback.
    for (const auto& [path, route] : r->table) {
      if (path == req.path()) {
        route(req, res);
        return;
      }
    }
    r->fallback(req, res);
  };
}

}  // namespace web

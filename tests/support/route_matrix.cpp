#include "support/route_matrix.h"

#include <filesystem>

#include "support/temp_home.h"

namespace fs = std::filesystem;

std::vector<RouteCase> everyRoute(const std::string& token, const std::string& id) {
  using A = RouteCase::Access;
  auto api = [&](const std::string& path, const std::string& body) {
    HttpRequest r;
    r.target = path;
    r.body = body;
    r.headers = {{"X-Token", token}};
    return RouteCase{path, A::kHeader, r};
  };
  auto get = [&](const std::string& path, const std::string& query, A access) {
    HttpRequest r;
    r.method = "GET";
    r.target = path + query;
    return RouteCase{path, access, r};
  };
  std::string song = "{\"id\":\"" + id + "\"";
  std::vector<RouteCase> routes = {
      get("/", "", A::kNone),
      get("/print", "?k=" + token + "&id=" + id, A::kQuery),
      get("/media", "?k=" + token + "&id=" + id, A::kQuery),
      api("/api/state", "{}"),
      api("/api/ping", "{}"),
      api("/api/accept", "{}"),
      api("/api/options", "{\"changed\":true}"),
      api("/api/models", "{\"key\":\"test-key-for-refusals\"}"),
      api("/api/settings", "{\"key\":\"test-key-for-refusals\",\"model\":\"m\"}"),
      api("/api/upload", "abc"),
      api("/api/transcribe", song + ",\"lang\":\"he\"}"),
      api("/api/projects", "{}"),
      api("/api/project", song + "}"),
      api("/api/project/save", song + ",\"title\":\"changed\",\"lines\":[]}"),
      api("/api/project/delete", song + "}"),
      api("/api/print", song + "}"),
      api("/api/export", song + ",\"kind\":\"srt\"}"),
      api("/api/open", "{}"),
  };
  routes[9].req.headers.emplace_back("X-Name", "a.mp3");
  return routes;
}

std::map<std::string, std::string> treeSnapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string path = it->path().string();
    if (it->is_symlink()) {
      out[path] = "<link>" + fs::read_symlink(it->path(), ec).string();
    } else if (it->is_directory()) {
      out[path] = "<dir>";
    } else {
      out[path] = readTestFile(path);
    }
  }
  return out;
}

bool isForbidden(const HttpResult& r) {
  return r.status == 403 && r.body == "forbidden\n" &&
         r.header("Content-Type") == "text/plain; charset=utf-8" &&
         r.header("X-Content-Type-Options") == "nosniff";
}

std::string corsHeaders(const HttpResult& r) {
  std::string names;
  for (const auto& [k, v] : r.headers) {
    std::string lower;
    for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("access-control-")) names += k + " ";
  }
  return names;
}

/*
 * Builds one request per route and method, then derives from it variants with the access given
 * wrongly. everyRoute makes the list; withToken swaps the token for values such as those from
 * wrongTokens, and tokenElsewhere builds on withToken to move the right token to the other place.
 * The remaining functions supply Host values, or help judge the outcome from the answer's exact
 * shape and from snapshots of a folder. Nothing here sends a request itself.
 */
#include "support/route_matrix.h"

#include <filesystem>

#include "support/sound_wav.h"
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
  // Left without its closing brace so that each use can add its own fields before "}".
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
      api("/api/import", "[00:01.00]a line"),
      api("/api/peaks?id=" + id, std::string("LYPK\x01\x00\x0a\x00\x01\x00\x00\x00\xff\x01", 14)),
      api("/api/peaks?id=" + id, ""),
      api("/api/project/previous", song + "}"),
      api("/api/export/replace", song + ",\"kind\":\"srt\"}"),
      api("/api/transcribe/cancel", song + "}"),
      get("/book", "?k=" + token + "&ids=" + id + "&name=x", A::kQuery),
      api("/api/booklet", "{\"ids\":[\"" + id + "\"],\"kind\":\"docx\"}"),
      api("/api/booklet/print", "{\"ids\":[\"" + id + "\"]}"),
      api("/api/sound?id=" + id, soundWav(16)),
  };
  // These numbers are positions in the list above, counted from 0, so a new route belongs at its
  // end. api() stored the whole target as the path; here the "?id=" part is cut off again, leaving
  // the bare route.
  routes[19].path = routes[20].path = "/api/peaks";
  routes[27].path = "/api/sound";
  // Turns the second peaks entry, the one with no body, into the GET; its token stays in the
  // header.
  routes[20].req.method = "GET";
  routes[9].req.headers.emplace_back("X-Name", "a.mp3");
  routes[18].req.headers.emplace_back("X-Name", "a.lrc");
  return routes;
}

std::vector<std::string> foreignHosts(int port) {
  std::string p = std::to_string(port);
  return {"",
          "evil.example:" + p,
          "127.1:" + p,
          "2130706433:" + p,
          "0x7f000001:" + p,
          "0177.0.0.1:" + p,
          "127.0.0.2:" + p,
          "[::1]:" + p,
          "127.0.0.1",
          "127.0.0.1:1",
          "localhost",
          "localhost.:" + p,
          "localhost.evil.example:" + p,
          "127.0.0.1:" + p + "0"};
}

std::vector<std::string> ownHosts(int port) {
  std::string p = std::to_string(port);
  return {"127.0.0.1:" + p, "localhost:" + p, "LocalHost:" + p};
}

std::vector<TokenCase> wrongTokens(const std::string& t) {
  std::string upper = t, other = t;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Position 20 must exist, so the token needs at least 21 characters. Choosing between two
  // letters guarantees a change whatever stood there, and keeps the length.
  other[20] = other[20] == 'a' ? 'b' : 'a';
  return {{"missing", {}},
          {"empty", {""}},
          {"wrong", {other}},
          {"prefix", {t.substr(0, t.size() - 1)}},
          {"one longer", {t + "0"}},
          {"upper case", {upper}},
          {"wrong first, right second", {other, t}}};
}

HttpRequest withToken(const RouteCase& route, const std::vector<std::string>& values,
                      const std::string& id) {
  HttpRequest r = route.req;
  if (route.access == RouteCase::Access::kHeader) {
    // Relies on everyRoute putting X-Token first; the X-Name fields it appends later stay.
    r.headers.erase(r.headers.begin());  // the right X-Token
    for (const auto& v : values) r.headers.emplace_back("X-Token", v);
  } else {
    // Rebuilds the query from the bare path, which drops the right k; two values become
    // "&k=a&k=b", in that order.
    r.target = route.path + "?id=" + id;
    for (const auto& v : values) r.target += "&k=" + v;
  }
  return r;
}

HttpRequest tokenElsewhere(const RouteCase& route, const std::string& token, const std::string& id) {
  HttpRequest r = withToken(route, {}, id);
  if (route.access == RouteCase::Access::kHeader) {
    // "/api/peaks?id=5" gets "&k=", while "/api/state" gets "?k=".
    r.target += (r.target.find('?') == std::string::npos ? "?k=" : "&k=") + token;
  } else {
    r.headers.emplace_back("X-Token", token);
  }
  return r;
}

std::map<std::string, std::string> treeSnapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string path = it->path().string();
    // Links are tested first because is_directory() follows them and would record a link to a
    // folder as "<dir>".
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
    // Compared in lower case, as header names ignore case, but reported as received, each followed
    // by a space.
    if (lower.starts_with("access-control-")) names += k + " ";
  }
  return names;
}

// Every route of the server with a request that carries the right access and
// would change something if it went through, for the tests that check what
// each route refuses; and a snapshot of a folder tree, to show afterwards
// that nothing changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/http_client.h"

struct RouteCase {
  enum class Access { kNone, kHeader, kQuery };  // "/", "X-Token", "k"
  std::string path;
  Access access;
  HttpRequest req;  // with the right token where the route asks for one
};

// Every route, and each method of a route that takes two. `id` names an existing song.
std::vector<RouteCase> everyRoute(const std::string& token, const std::string& id);

// Host headers for a server on `port` that name another origin ("" stands
// for no Host header at all), and the page's own, which pass.
std::vector<std::string> foreignHosts(int port);
std::vector<std::string> ownHosts(int port);

// Wrong ways of giving the token: what they are, and the values sent (none:
// the header or parameter is absent).
struct TokenCase {
  std::string what;
  std::vector<std::string> values;
};
std::vector<TokenCase> wrongTokens(const std::string& token);

// The route's request with `values` in place of the right token, in its
// header or its "k" parameter.
HttpRequest withToken(const RouteCase& route, const std::vector<std::string>& values,
                      const std::string& id);
// The route's request with the right token in the other place (the header
// for a page, "k" for an API route) and not in its own.
HttpRequest tokenElsewhere(const RouteCase& route, const std::string& token, const std::string& id);

// Each file under `root` with its bytes, each folder as "<dir>", each link as
// "<link>" and its target.
std::map<std::string, std::string> treeSnapshot(const std::string& root);

// Whether the answer is a plain-text 403 "forbidden".
bool isForbidden(const HttpResult& r);

// The names of the CORS headers in the answer, "" when there are none.
std::string corsHeaders(const HttpResult& r);

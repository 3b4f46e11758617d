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

// The eighteen routes. `id` names an existing song.
std::vector<RouteCase> everyRoute(const std::string& token, const std::string& id);

// Each file under `root` with its bytes, each folder as "<dir>", each link as
// "<link>" and its target.
std::map<std::string, std::string> treeSnapshot(const std::string& root);

// Whether the answer is a plain-text 403 "forbidden".
bool isForbidden(const HttpResult& r);

// The names of the CORS headers in the answer, "" when there are none.
std::string corsHeaders(const HttpResult& r);

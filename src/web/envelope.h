// The common form of every request and reply: the token and method checks of
// the API, the token check of the two pages the browser loads directly, and
// the writers of JSON replies, HTML pages and error texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_writer.h"
#include "shell/app.h"
#include "web/http.h"

namespace web {

// An API endpoint: on success it has written its reply (as a rule with
// `reply`); an error becomes a 400 reply carrying the error's text.
using Endpoint = std::function<base::Status(Response&, Request&)>;

// Wraps an endpoint with the API's checks: the "X-Token" header (403
// "forbidden", tested first), the POST method (405 "method"), then the
// heartbeat under `mu`, then the endpoint.
Handler guard(shell::App& app, Endpoint endpoint);
// The same checks for a route that answers GET as well as POST (binary data
// the page reads and writes): any other method gets 405 "method".
Handler guard(shell::App& app, Endpoint get, Endpoint post);

// Whether the first "k" of the query equals the token (compared in constant time).
bool queryTokenOK(const shell::App& app, const Request& req);

// Constant-time equality of two texts: equal only when lengths and all bytes are.
bool tokenEqual(std::string_view given, std::string_view token);

// A JSON success reply: the value compact, then one line feed.
void reply(Response& res, const std::string& json);
// A JSON reply written by `write` into a compact writer.
void reply(Response& res, const std::function<void(base::JsonWriter&)>& write);

// An HTML page that must not be cached or framed by other sites.
void page(Response& res, std::string_view html);

// A plain-text error reply: the message and a line feed.
// A library the page loads (a script, its licence), compiled into the program:
// the same for everyone, so it needs no token; GET and HEAD only.
void library(Request& req, Response& res, std::string_view type, std::string_view bytes);

void errorReply(Response& res, int status, std::string_view message);

// The 404 reply of every path that no route serves.
void notFound(Response& res);

}  // namespace web

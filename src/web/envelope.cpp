/*
 * Wraps endpoints into handlers that check the token and method before calling them, and writes
 * the replies. A request passes through the closure built by guardMethods, which picks the GET or
 * POST endpoint and turns a returned error into a plain-text reply. The JSON, page, library and
 * error writers set their headers before sending the body, and both JSON forms end in the same
 * string overload.
 */
#include "web/envelope.h"

namespace web {

bool tokenEqual(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the loop runs to the end
  // wherever the first mismatch is.
  for (size_t i = 0; i < token.size(); i++) diff |= given[i] ^ token[i];
  return diff == 0;
}

bool queryTokenOK(const shell::App& app, const Request& req) {
  return tokenEqual(req.query("k"), app.token);
}

namespace {

Handler guardMethods(shell::App& app, Endpoint get, Endpoint post) {
  // The closure owns both endpoints but holds app by reference, so app must outlive the handler.
  return [&app, get = std::move(get), post = std::move(post)](Request& req, Response& res) {
    if (!tokenEqual(req.header("X-Token"), app.token)) {
      errorReply(res, 403, "forbidden");
      return;
    }
    const Endpoint* endpoint = nullptr;
    if (req.method() == "POST") endpoint = &post;
    // An empty get leaves endpoint null, so a GET on a POST-only route ends in the 405 below.
    if (req.method() == "GET" && get) endpoint = &get;
    if (!endpoint) {
      errorReply(res, 405, "method");
      return;
    }
    {
      // The inner block releases mu before the endpoint runs, so a slow endpoint does not hold it.
      std::lock_guard lock(app.mu);
      app.ping = app.now();
    }
    if (auto status = (*endpoint)(res, req); !status) {
      // Once a reply has started, an error text can no longer replace it, so the error is dropped
      // here.
      if (!res.started()) errorReply(res, 400, status.error().message);
    }
  };
}

}  // namespace

Handler guard(shell::App& app, Endpoint endpoint) {
  return guardMethods(app, nullptr, std::move(endpoint));
}

Handler guard(shell::App& app, Endpoint get, Endpoint post) {
  return guardMethods(app, std::move(get), std::move(post));
}

void reply(Response& res, const std::string& json) {
  res.setHeader("Content-Type", "application/json");
  std::string body = json;
  body += '\n';
  res.send(body);
}

void reply(Response& res, const std::function<void(base::JsonWriter&)>& write) {
  base::JsonWriter w;
  // The whole value is built in memory before res is touched.
  write(w);
  reply(res, w.text());
}

void page(Response& res, std::string_view html) {
  res.setHeader("Content-Type", "text/html; charset=utf-8");
  res.setHeader("Cache-Control", "no-store");
  res.setHeader("X-Frame-Options", "SAMEORIGIN");
  res.setStatus(200);
  res.send(html);
}

void library(Request& req, Response& res, std::string_view type, std::string_view bytes) {
  if (req.method() != "GET" && req.method() != "HEAD") {
    errorReply(res, 405, "method");
    return;
  }
  res.setHeader("Content-Type", std::string(type));
  res.setHeader("X-Content-Type-Options", "nosniff");
  // The bytes are the program's own and change only with it.
  res.setHeader("Cache-Control", "no-cache");
  res.setStatus(200);
  res.send(bytes);
}

void errorReply(Response& res, int status, std::string_view message) {
  res.setHeader("Content-Type", "text/plain; charset=utf-8");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setStatus(status);
  std::string body(message);
  body += '\n';
  res.send(body);
}

void notFound(Response& res) { errorReply(res, 404, "404 page not found"); }

}  // namespace web

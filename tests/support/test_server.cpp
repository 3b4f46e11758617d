/*
 * Runs the server on its own thread, over an app that the constructor fills in before that thread
 * starts.
 */
#include "support/test_server.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/ids.h"
#include "shell/settings_record.h"
#include "web/router.h"

TestServer::TestServer(web::ServerOptions options,
                       std::function<shell::App::Clock::time_point()> clock) {
  // Comes before app.now() gives the first ping time below, so that this too is read from the
  // test's clock.
  if (clock) app.now = std::move(clock);
  auto listener = web::Listener::open("127.0.0.1", 0);
  if (!listener) std::abort();
  port_ = listener->port();
  app.token = shell::newToken();
  app.settings = shell::loadSettings();
  app.ping = app.now();
  app.port = port_;
  server_ = std::make_unique<web::Server>(std::move(*listener), web::handler(app), options);
  thread_ = std::thread([this] { server_->serve(); });
}

TestServer::~TestServer() {
  // serve() runs on the thread, so it must be told to stop before join() can return, and the
  // server is freed only after that.
  server_->stop();
  thread_.join();
  server_.reset();
}

HttpResult TestServer::api(const std::string& path, const std::string& body) {
  HttpRequest req;
  req.target = path;
  req.body = body;
  req.headers = {{"X-Token", app.token}};
  return httpSend(port_, req);
}

std::string TestServer::exportFile(const std::string& id, const std::string& kind) {
  HttpResult r = api("/api/export", nlohmann::json{{"id", id}, {"kind", kind}}.dump());
  EXPECT_EQ(r.status, 200) << kind << ": " << r.body;
  return r.status == 200 ? nlohmann::json::parse(r.body)["path"].get<std::string>() : "";
}

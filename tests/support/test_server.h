// The real server and router, in-process on a free loopback port, over a
// fresh temporary home folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/app.h"
#include "support/http_client.h"
#include "support/temp_home.h"
#include "web/http.h"

class TestServer {
 public:
  // Settings are read from the temporary home's settings file, as at start.
  // `clock`, when given, is the app's clock (`App::now`) from the start.
  explicit TestServer(web::ServerOptions options = {},
                      std::function<shell::App::Clock::time_point()> clock = nullptr);
  ~TestServer();

  shell::App app;
  TempHome home;  // declared after `app`, removed before it
  int port() const { return port_; }

  // POST to an API route with the right token.
  HttpResult api(const std::string& path, const std::string& body = "{}");
  // Exports song `id` as `kind` through "/api/export" and gives the new
  // file's path; a refusal fails the test and gives "".
  std::string exportFile(const std::string& id, const std::string& kind);
  // Any request; the Host header is set unless the request says otherwise.
  HttpResult send(const HttpRequest& req) { return httpSend(port_, req); }

 private:
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

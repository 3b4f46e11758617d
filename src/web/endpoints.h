// Every route's handler. The router (router.cpp) puts them in its table; each
// group lives in a file of its own.
#pragma once

#include <string>

#include "shell/app.h"
#include "web/http.h"

namespace web {

// state_endpoints.cpp
Status stateEndpoint(App& app, Response& res, Request& req);
Status pingEndpoint(App& app, Response& res, Request& req);

// settings_endpoints.cpp
Status acceptEndpoint(App& app, Response& res, Request& req);
Status optionsEndpoint(App& app, Response& res, Request& req);
Status settingsEndpoint(App& app, Response& res, Request& req);

// upload_endpoint.cpp, media_route.cpp
Status uploadEndpoint(App& app, Response& res, Request& req);
void mediaRoute(App& app, Request& req, Response& res);

// import_endpoint.cpp
Status importEndpoint(App& app, Response& res, Request& req);

// transcribe_endpoints.cpp
Status modelsEndpoint(App& app, Response& res, Request& req);
Status transcribeEndpoint(App& app, Response& res, Request& req);

// project_endpoints.cpp
Status projectsEndpoint(App& app, Response& res, Request& req);
Status projectEndpoint(App& app, Response& res, Request& req);
Status projectSaveEndpoint(App& app, Response& res, Request& req);
Status projectDeleteEndpoint(App& app, Response& res, Request& req);

// print_export_endpoints.cpp
// `printPage` is the print page as `fill` left it.
void printRoute(App& app, const std::string& printPage, Request& req, Response& res);
Status printEndpoint(App& app, Response& res, Request& req);
Status exportEndpoint(App& app, Response& res, Request& req);
Status openEndpoint(App& app, Response& res, Request& req);

}  // namespace web

// The router: the route table, the Host check, and the two pages filled once.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"
#include "web/http.h"

namespace web {

// The pages with their placeholders filled from `app` ("__TOKEN__",
// "__EMBLEM__", "__LOGO__", "__CREDITJSON__", "__TITLE__", "__VERSION__",
// "__SYSTEM__", the operating system's name from platform::systemName, and
// "__SERVER__", the constants of web/page_constants.h),
// in this order, each at every occurrence.
std::string fill(const shell::App& app, std::string_view html);

// The handler of every request. Fills the pages once; `app.token` and
// `app.port` must be set before. Requests whose Host is not the loopback
// address or "localhost" with `app.port` get 403 "forbidden" on every route.
Handler handler(shell::App& app);

}  // namespace web

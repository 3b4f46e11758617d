// Not built yet: these routes answer as unknown paths.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

Status printEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status exportEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status openEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

void printRoute(App&, const std::string&, Request&, Response& res) { notFound(res); }

}  // namespace web

// Not built yet: these routes answer as unknown paths.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

Status acceptEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status optionsEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status settingsEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

}  // namespace web

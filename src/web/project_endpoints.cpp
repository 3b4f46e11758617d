// Not built yet: these routes answer as unknown paths.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

Status projectsEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status projectEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status projectSaveEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

Status projectDeleteEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

}  // namespace web

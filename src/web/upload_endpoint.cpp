// Not built yet: these routes answer as unknown paths.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

Status uploadEndpoint(App&, Response& res, Request&) {
  notFound(res);
  return {};
}

}  // namespace web

// Not built yet: answers as an unknown path.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

void mediaRoute(App&, Request&, Response& res) { notFound(res); }

}  // namespace web

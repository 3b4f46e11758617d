// Routes whose endpoints have not been built yet answer as unknown paths.
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

// The reply is already written by notFound, so the empty Status only reports that no error is left
// to send.
#define PENDING(name)                       \
  Status name(App&, Response& res, Request&) { \
    notFound(res);                          \
    return {};                              \
  }
// Each use expands to a whole function definition, so no semicolon follows.
PENDING(acceptEndpoint)
PENDING(optionsEndpoint)
PENDING(settingsEndpoint)
PENDING(uploadEndpoint)
PENDING(modelsEndpoint)
PENDING(transcribeEndpoint)
PENDING(projectsEndpoint)
PENDING(projectEndpoint)
PENDING(projectSaveEndpoint)
PENDING(projectDeleteEndpoint)
PENDING(printEndpoint)
PENDING(exportEndpoint)
PENDING(openEndpoint)

void mediaRoute(App&, Request&, Response& res) { notFound(res); }
// Returns nothing and takes an extra string, so PENDING does not fit.
void printRoute(App&, const std::string&, Request&, Response& res) { notFound(res); }

}  // namespace web

// "/media": a song's media file for the page's player, with ranges so that it
// can seek. The token comes in the query ("k"), since the browser loads it.
#include "platform/files.h"
#include "store/project.h"
#include "web/endpoints.h"
#include "web/envelope.h"
#include "web/file_serving.h"

namespace web {

void mediaRoute(shell::App& app, Request& req, Response& res) {
  if (!queryTokenOK(app, req)) {
    errorReply(res, 403, "forbidden");
    return;
  }
  auto media = store::loadMediaFile(req.query("id"));
  if (!media) {
    notFound(res);
    return;
  }
  auto file = platform::InFile::open(media->Path);
  if (!file) {
    notFound(res);
    return;
  }
  serveFile(req, res, *file, media->Mime);
}

}  // namespace web

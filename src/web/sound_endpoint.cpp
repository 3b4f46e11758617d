// "/api/sound?id=…": the song's sound, made by the page from its media
// (store/sound.h), sent raw as a WAV file. Binary, so the id travels in the
// query; the body goes to the disk as it comes.
#include "store/sound.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

base::Status soundEndpoint(shell::App&, Response& res, Request& req) {
  auto s = store::saveSound(req.query("id"),
                            [&req](char* buf, size_t n) { return req.read(buf, n); });
  if (!s) return s;
  reply(res, "true");
  return {};
}

}  // namespace web

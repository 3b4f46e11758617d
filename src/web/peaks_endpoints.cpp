// "/api/peaks?id=…": a song's waveform as the page stores it (store/peaks.h).
// GET gives the stored bytes, or 404 when there are none; POST stores the
// body. Binary both ways, so the id travels in the query.
#include "store/peaks.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

base::Status peaksGetEndpoint(shell::App&, Response& res, Request& req) {
  auto data = store::loadPeaks(req.query("id"));
  if (!data) {
    if (data.error().message == store::kNoPeaks) {
      errorReply(res, 404, store::kNoPeaks);
      return {};
    }
    return std::unexpected(data.error());
  }
  res.setHeader("Content-Type", "application/octet-stream");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Cache-Control", "no-store");
  res.send(*data);
  return {};
}

base::Status peaksPostEndpoint(shell::App&, Response& res, Request& req) {
  // One byte past the limit tells a body that is too long from one that fits.
  auto body = readUpTo(req, store::kMaxPeaksBytes + 1);
  if (!body) return std::unexpected(body.error());
  if (auto s = store::savePeaks(req.query("id"), *body); !s) return s;
  reply(res, "true");
  return {};
}

}  // namespace web

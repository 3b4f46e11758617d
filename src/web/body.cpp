#include "web/body.h"

#include "base/json_read.h"
#include "platform/wipe.h"

namespace web {

std::expected<nlohmann::json, base::Error> readJSON(Request& req, size_t limit, std::string* raw) {
  // One byte past the limit is read so that a number running on past it is
  // not taken for a shorter one.
  auto body = readUpTo(req, limit + 1);
  if (!body) return std::unexpected(body.error());
  platform::WipeOnExit wipeBody(*body);  // the settings' bodies carry the API key
  bool over = body->size() > limit;
  std::string_view text;
  auto value = base::json::parseFirst(*body, &text);
  if (!value || static_cast<size_t>(text.data() + text.size() - body->data()) > limit) {
    if (over) return base::fail("request body too large");
    return value;
  }
  if (raw) *raw = text;
  return value;
}

}  // namespace web

/*
 * Answers a state request with one JSON object built from the settings and the current job in a
 * single holding of the lock, and a ping with a bare `true`.
 */
#include "base/json_writer.h"
#include "gemini/client.h"
#include "shell/folders.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

base::Status stateEndpoint(shell::App& app, Response& res, Request&) {
  // Looked up before locking, so this work does not hold up others waiting for `mu`.
  std::string folder = shell::outputDir();
  // Held while the reply is written, so a job's stage and error are never
  // seen half changed.
  std::lock_guard lock(app.mu);
  const shell::Settings& s = app.settings;
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("accepted");
    w.boolean(s.Accepted);
    w.key("defaultModel");
    w.string(gemini::kDefaultModel);
    w.key("folder");
    w.string(folder);
    w.key("hasKey");
    w.boolean(!s.Key.empty());
    w.key("job");
    if (app.job) {
      shell::writeJob(w, *app.job);
    } else {
      w.null();
    }
    w.key("model");
    w.string(s.Model);
    w.key("options");
    if (s.Options.empty()) {
      w.null();
    } else {
      // Already JSON text, so it goes in unquoted; an empty text would leave the member without a
      // value.
      w.rawValue(s.Options);
    }
    w.endObject();
  });
  return {};
}

base::Status pingEndpoint(shell::App&, Response& res, Request&) {
  reply(res, "true");
  return {};
}

}  // namespace web

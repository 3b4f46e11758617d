// "/api/accept", "/api/options" and "/api/settings": each changes the
// settings in memory under `mu`, takes a copy in the same stretch, and writes
// the copy to the settings file after releasing the lock. When the write
// fails the change stays in memory and the next successful save writes it.
#include <functional>
#include <string>

#include "base/json_read.h"
#include "base/utf8.h"
#include "platform/wipe.h"
#include "settings/settings.h"
#include "web/body.h"
#include "web/endpoints.h"
#include "web/envelope.h"

namespace web {

namespace {

constexpr size_t kOptionsLimit = 65536;
constexpr size_t kSettingsLimit = 4096;
constexpr size_t kModelLimit = 80;  // bytes; a longer model is ignored

// Applies `change` to the settings and saves the result. Gives the copy that
// was saved, or the write's error.
std::expected<shell::Settings, base::Error> commit(
    shell::App& app, const std::function<void(shell::Settings&)>& change) {
  shell::Settings copy;
  uint64_t ticket;
  {
    std::lock_guard lock(app.mu);
    change(app.settings);
    copy = app.settings;
    ticket = settings::saveTicket();
  }
  if (auto s = settings::saveSettings(copy, ticket); !s) return std::unexpected(s.error());
  return copy;
}

}  // namespace

base::Status acceptEndpoint(shell::App& app, Response& res, Request&) {
  auto saved = commit(app, [](shell::Settings& s) { s.Accepted = true; });
  if (!saved) return std::unexpected(saved.error());
  reply(res, "true");
  return {};
}

base::Status optionsEndpoint(shell::App& app, Response& res, Request& req) {
  std::string raw;
  auto value = readJSON(req, kOptionsLimit, &raw);
  if (!value) return std::unexpected(value.error());
  auto saved = commit(app, [&](shell::Settings& s) { s.Options = raw; });
  if (!saved) return std::unexpected(saved.error());
  reply(res, "true");
  return {};
}

namespace {

// Wipes the "key" member of a request's JSON when it goes.
struct WipeKeyOnExit {
  nlohmann::json& body;
  ~WipeKeyOnExit() {
    if (!body.is_object()) return;
    auto it = body.find("key");
    if (it != body.end() && it->is_string()) platform::wipe(it->get_ref<std::string&>());
  }
};

}  // namespace

base::Status settingsEndpoint(shell::App& app, Response& res, Request& req) {
  auto body = readJSON(req, kSettingsLimit, nullptr);
  if (!body) return std::unexpected(body.error());
  WipeKeyOnExit wipeGiven(*body);
  std::string key, model;
  platform::WipeOnExit wipeKey(key);
  bool clearKey = false;
  if (auto s = base::json::expectObject(*body); !s) return s;
  if (auto s = base::json::get(*body, "key", key); !s) return s;
  if (auto s = base::json::get(*body, "model", model); !s) return s;
  if (auto s = base::json::get(*body, "clearKey", clearKey); !s) return s;

  // Protected before the lock is taken: the first protection may make the
  // key file, and `mu` is never held across disk work it can avoid.
  std::string_view trimmed = base::utf8::trimSpace(key);
  std::string stored = trimmed.empty() || clearKey ? "" : settings::protect(trimmed);
  auto saved = commit(app, [&](shell::Settings& s) {
    if (!stored.empty()) s.Key = stored;
    if (clearKey) s.Key.clear();
    if (model.size() < kModelLimit) s.Model = model;
  });
  if (!saved) return std::unexpected(saved.error());
  bool hasKey = !saved->Key.empty();
  reply(res, [&](base::JsonWriter& w) {
    w.beginObject();
    w.key("hasKey");
    w.boolean(hasKey);
    w.endObject();
  });
  return {};
}

}  // namespace web

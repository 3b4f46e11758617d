#include "shell/settings_record.h"

#include "base/json_read.h"
#include "platform/files.h"
#include "shell/folders.h"

namespace shell {

Settings parseSettings(std::string_view text) {
  Settings s;
  auto doc = base::json::parseWhole(text);
  if (!doc || !doc->is_object()) return s;
  // Each read either takes the member or leaves the default; a wrong type is
  // skipped on its own.
  (void)base::json::get(*doc, "accepted", s.Accepted);
  (void)base::json::get(*doc, "key", s.Key);
  (void)base::json::get(*doc, "model", s.Model);
  // Kept as compact JSON text; the system never looks inside.
  if (auto it = doc->find("options"); it != doc->end()) s.Options = it->dump();
  return s;
}

Settings loadSettings() {
  auto text = platform::readFile(settingsPath());
  if (!text) return Settings{};
  return parseSettings(*text);
}

}  // namespace shell

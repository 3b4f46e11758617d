#include <atomic>
#include <mutex>

#include "base/json_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "shell/folders.h"

namespace settings {

namespace {

std::atomic<uint64_t> lastTicket{0};

// Serialises saves; guards `written`.
std::mutex saveMu;
uint64_t written = 0;  // the ticket of the latest copy in the file

// What goes into "key": a "plain:" key is protected anew, and left out when
// that fails again; any other stored form goes unchanged.
std::string fileKey(const std::string& stored) {
  if (!stored.starts_with("plain:")) return stored;
  std::string again = protect(unprotect(stored));
  return again.starts_with("dpapi:") ? again : "";
}

std::string settingsText(const shell::Settings& s, const std::string& key) {
  base::JsonWriter w(2);
  w.beginObject();
  w.key("accepted");
  w.boolean(s.Accepted);
  if (!key.empty()) {
    w.key("key");
    w.string(key);
  }
  if (!s.Model.empty()) {
    w.key("model");
    w.string(s.Model);
  }
  if (!s.Options.empty()) {
    w.key("options");
    w.rawValue(s.Options);
  }
  w.endObject();
  return w.take();
}

}  // namespace

uint64_t saveTicket() { return ++lastTicket; }

base::Status saveSettings(const shell::Settings& s, uint64_t ticket) {
  std::string path = shell::settingsPath();
  std::string text = settingsText(s, fileKey(s.Key));
  std::lock_guard lock(saveMu);
  if (ticket < written) return {};
  (void)platform::makeDirs(platform::parentPath(path));  // a failure shows in the write
  if (auto st = platform::writeFileAtomic(path, path + ".tmp", text, 0600); !st) return st;
  written = ticket;
  return {};
}

base::Status saveSettings(const shell::Settings& s) { return saveSettings(s, saveTicket()); }

}  // namespace settings

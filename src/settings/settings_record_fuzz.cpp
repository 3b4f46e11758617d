// Fuzzes the reading of settings.json, which may be damaged or edited by
// hand: whatever is read must write out and read back as the same settings,
// with a key in the readable form never reaching the file as such.
#include <cstdint>
#include <string>

#include "base/json_read.h"
#include "fuzz/check.h"
#include "fuzz/temp_home.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "shell/folders.h"
#include "shell/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  shell::Settings s =
      shell::parseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!s.Options.empty()) {
    auto options = base::json::parseWhole(s.Options);
    FUZZ_CHECK(options.has_value(), "options are JSON");
    FUZZ_CHECK(options->dump() == s.Options, "options are kept compact");
  }

  FUZZ_CHECK(settings::saveSettings(s).has_value(), "the settings file is written");
  auto text = platform::readFile(shell::settingsPath());
  FUZZ_CHECK(text.has_value(), "the settings file reads");
  auto doc = base::json::parseWhole(*text);
  FUZZ_CHECK(doc.has_value() && doc->is_object(), "the settings file is a JSON object");
  std::string fileKey;
  FUZZ_CHECK(base::json::get(*doc, "key", fileKey).has_value(), "the key is text");
  FUZZ_CHECK(!fileKey.starts_with("plain:"), "a readable key never reaches the file");
  shell::Settings back = shell::parseSettings(*text);
  FUZZ_CHECK(back.Accepted == s.Accepted, "acceptance kept");
  FUZZ_CHECK(back.Model == s.Model, "model kept");
  FUZZ_CHECK(back.Options == s.Options, "options kept");
  if (s.Key.starts_with("plain:")) {
    std::string key = settings::unprotect(s.Key);
    if (key.empty()) {
      FUZZ_CHECK(back.Key.empty(), "an empty readable key is left out");
    } else {
      FUZZ_CHECK(back.Key.starts_with("dpapi:"), "a readable key is written protected");
      FUZZ_CHECK(settings::unprotect(back.Key) == key, "the protected key is the same key");
    }
  } else {
    FUZZ_CHECK(back.Key == s.Key, "a stored key is kept as it is");
  }
  return 0;
}

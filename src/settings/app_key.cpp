#include "settings/settings.h"
#include "shell/app.h"

namespace settings {

std::string appKey(shell::App& app) {
  // Held while unwrapping, so a key being replaced is never seen half done.
  std::lock_guard lock(app.mu);
  return unprotect(app.settings.Key);
}

}  // namespace settings

#include "settings/settings.h"
#include "shell/app.h"

std::string shell::App::key() {
  // Held while unwrapping, so a key being replaced is never seen half done.
  std::lock_guard lock(mu);
  return settings::unprotect(settings.Key);
}

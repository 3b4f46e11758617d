#include "web/print_keys.h"

#include <algorithm>

#include "shell/ids.h"
#include "web/envelope.h"

namespace web {

namespace {

void dropExpired(shell::App& app, shell::App::Clock::time_point now) {
  std::erase_if(app.printKeys, [now](const auto& k) { return k.second <= now; });
}

}  // namespace

std::string issuePrintKey(shell::App& app) {
  std::string key = shell::newToken();
  auto now = app.now();
  std::lock_guard lock(app.mu);
  dropExpired(app, now);
  app.printKeys.emplace_back(key, now + kPrintKeyLife);
  return key;
}

bool takePrintKey(shell::App& app, std::string_view given) {
  auto now = app.now();
  std::lock_guard lock(app.mu);
  dropExpired(app, now);
  auto it = std::find_if(app.printKeys.begin(), app.printKeys.end(),
                         [given](const auto& k) { return tokenEqual(given, k.first); });
  if (it == app.printKeys.end()) return false;
  app.printKeys.erase(it);
  return true;
}

}  // namespace web

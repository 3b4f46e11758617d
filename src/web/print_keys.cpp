#include "web/print_keys.h"

#include <algorithm>

#include "shell/ids.h"
#include "web/envelope.h"

namespace web {

namespace {

void dropExpired(shell::App& app, shell::App::Clock::time_point now) {
  std::erase_if(app.printKeys, [now](const auto& k) { return k.second <= now; });
}

// A key is kept with the page it opens before it, so that one issued for a
// page opens no other.
std::string entry(std::string_view page, std::string_view key) {
  return std::string(page) + '\n' + std::string(key);
}

}  // namespace

std::string issuePrintKey(shell::App& app, std::string_view page) {
  std::string key = shell::newToken();
  auto now = app.now();
  std::lock_guard lock(app.mu);
  dropExpired(app, now);
  app.printKeys.emplace_back(entry(page, key), now + kPrintKeyLife);
  return key;
}

bool takePrintKey(shell::App& app, std::string_view given, std::string_view page) {
  auto now = app.now();
  std::string wanted = entry(page, given);
  std::lock_guard lock(app.mu);
  dropExpired(app, now);
  auto it = std::find_if(app.printKeys.begin(), app.printKeys.end(),
                         [&wanted](const auto& k) { return tokenEqual(wanted, k.first); });
  if (it == app.printKeys.end()) return false;
  app.printKeys.erase(it);
  return true;
}

}  // namespace web

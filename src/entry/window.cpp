/*
 * Starts the browser found by `shell::edgePath` on one page, and hands the page to
 * `shell::openPath` when that does not work.
 */
#include "entry/window.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "shell/browser.h"
#include "shell/folders.h"

namespace entry {

std::vector<std::string> appWindowArgs(const std::string& url) {
  std::vector<std::string> args = {
      "--app=" + url,
      "--user-data-dir=" + platform::joinPath(shell::dataDir(), "window"),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--window-size=1280,860",
  };
  for (auto& extra : platform::browserExtraArgs()) args.push_back(extra);
  return args;
}

void openApp(const std::string& url) {
  std::string browser = shell::edgePath();
  // The empty check comes first, so `startDetached` is never called without a browser path.
  if (browser.empty() || !platform::startDetached(browser, appWindowArgs(url))) {
    shell::openPath(url);
  }
}

}  // namespace entry

/*
 * Builds the browser's command line and starts it detached, with the desktop's default handler as
 * the fallback; the launching itself is left to the platform layer.
 */
#include "shell/browser.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "shell/folders.h"

namespace shell {

std::string edgePath() { return platform::browserPath(); }

std::vector<std::string> appWindowArgs(const std::string& url) {
  std::vector<std::string> args = {
      "--app=" + url,
      "--user-data-dir=" + platform::joinPath(dataDir(), "window"),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--window-size=1280,860",
  };
  for (auto& extra : platform::browserExtraArgs()) args.push_back(extra);
  return args;
}

void openApp(const std::string& url) {
  std::string browser = edgePath();
  // The empty path is tested first, so no start is tried without a browser; a failed start takes
  // the same fallback.
  if (browser.empty() || !platform::startDetached(browser, appWindowArgs(url))) {
    openPath(url);
  }
}

void openPath(const std::string& target) { platform::openWithDefault(target); }

}  // namespace shell

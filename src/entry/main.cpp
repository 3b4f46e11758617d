// The program: claims the port (which makes it the running instance), serves
// the page and opens it in an app window; ends when the page has gone quiet.
// When another process holds the port, it opens the page there only when that
// process runs as the same user.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "entry/port_taken.h"
#include "entry/watchdog.h"
#include "entry/window.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/settings_record.h"
#include "store/project.h"
#include "web/http.h"
#include "web/router.h"

namespace {
constexpr int kPort = 47826;
constexpr const char* kAppURL = "http://127.0.0.1:47826/";
}  // namespace

int main() {
  platform::initProcess();

  auto listener = web::Listener::open("127.0.0.1", kPort);
  if (!listener) {
    // Another instance holds the port: show its page and leave. A listener
    // of another account is not ours to send the user to.
    if (web::listenerIsOurs(kPort)) {
      entry::openApp(kAppURL);
    } else {
      entry::showPortTaken(kPort);
    }
    return 0;
  }

  // This is the one instance now, and nothing is served yet: no upload runs.
  store::sweepSongFolders();

  static shell::App app;  // lives until the process ends; the tasks below never stop
  app.token = shell::newToken();
  app.settings = shell::loadSettings();
  app.ping = app.now();
  app.port = kPort;

  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    entry::openApp(kAppURL);
  }).detach();
  std::thread([] {
    const std::string idleLimit = platform::envVar("LYRAFON_IDLE_LIMIT_MS");
    entry::watchdog(app, entry::watchdogTimes(idleLimit.c_str()),
                    [] { platform::exitNow(0); });
  }).detach();

  web::Server server(std::move(*listener), web::handler(app));
  server.serve();
  platform::exitNow(0);
}

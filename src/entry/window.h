// The program's window: the page in an app window of the browser.
#pragma once

#include <string>
#include <vector>

namespace entry {

// The arguments that open `url` in an app window with the program's own
// browser profile, in their fixed order (plus what the platform needs).
std::vector<std::string> appWindowArgs(const std::string& url);

// Opens `url` in an app window; falls back to `shell::openPath` when no
// browser is found or it cannot be started. Does not wait.
void openApp(const std::string& url);

}  // namespace entry

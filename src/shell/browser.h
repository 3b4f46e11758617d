// Starting the programs outside the system: the browser and the desktop's
// default handler. None of these report anything.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Full path of the browser, or empty when none is installed.
std::string edgePath();

// The arguments that open `url` in an app window with the program's own
// browser profile, in their fixed order (plus what the platform needs).
std::vector<std::string> appWindowArgs(const std::string& url);

// Opens `url` in an app window; falls back to `openPath` when no browser is
// found or it cannot be started. Does not wait.
void openApp(const std::string& url);

// Hands a file, a folder or an address to the desktop's default handler.
void openPath(const std::string& target);

}  // namespace shell

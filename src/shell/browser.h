// Starting the programs outside the system: the browser and the desktop's
// default handler. None of these report anything.
#pragma once

#include <string>

namespace shell {

// Full path of the browser, or empty when none is installed.
std::string edgePath();

// Hands a file, a folder or an address to the desktop's default handler.
void openPath(const std::string& target);

}  // namespace shell

// What the user sees when another account's program holds Lyrafon's port.
#pragma once

#include <string>

#include "base/error.h"

namespace entry {

// Writes a short Hebrew page saying that another program holds the port and
// Lyrafon cannot start, as a new file of its own in the temporary folder
// (never one that already exists there), and gives its path.
std::expected<std::string, base::Error> writePortTakenPage(int port);

// Writes that page and opens it with the system's default handler.
void showPortTaken(int port);

}  // namespace entry

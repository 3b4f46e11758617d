#include "shell/app.h"

// Until the key's stored forms are handled, no key is usable.
std::string App::key() { return ""; }

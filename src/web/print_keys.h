// One-use keys for the print page. The headless browser that prints a PDF
// gets its address on a command line, which every account on the machine can
// read: that address carries a key good for one request within
// `kPrintKeyLife`, never the access token.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace web {

inline constexpr std::chrono::seconds kPrintKeyLife{10};

// A new key that opens the print page `page` ("/print", or "/book" for a
// booklet) once, within `kPrintKeyLife` of `app.now()`.
std::string issuePrintKey(shell::App& app, std::string_view page = "/print");

// Whether `given` is a key issued for `page` and neither used nor expired;
// taking it uses it up. Compared in constant time.
bool takePrintKey(shell::App& app, std::string_view given, std::string_view page = "/print");

}  // namespace web

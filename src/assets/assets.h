// The pages and pictures compiled into the program. The bytes live for the
// whole run and never change.
#pragma once

#include <string_view>

namespace assets {

extern const std::string_view emblem;     // PNG, 192 by 192, 8-bit RGBA
extern const std::string_view logo;       // WebP (VP8X with alpha), 800 by 762
extern const std::string_view mainPage;   // the single-page interface, before `fill`
extern const std::string_view printPage;  // the print page, before `fill`
// Mediabunny (npm, MPL-2.0): reads and writes media containers over
// WebCodecs. An ES module the page and its workers import from
// "/lib/mediabunny.js"; its licence is served beside it.
extern const std::string_view mediaLibrary;
extern const std::string_view mediaLibraryLicence;

}  // namespace assets

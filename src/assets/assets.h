// The pages and pictures compiled into the program. The bytes live for the
// whole run and never change.
#pragma once

#include <string_view>

namespace assets {

extern const std::string_view emblem;     // PNG, 192 by 192, 8-bit RGBA
extern const std::string_view logo;       // WebP (VP8X with alpha), 800 by 762
extern const std::string_view mainPage;   // the single-page interface, before `fill`
extern const std::string_view printPage;  // the print page, before `fill`

}  // namespace assets

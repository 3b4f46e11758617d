// The print page's address for a song, the one form both the page's print
// window and the headless browser that prints a PDF open.
#pragma once

#include <string>
#include <string_view>

namespace exports {

// "/print?k=<key>&id=<id>", with "&trans=1" when the translation is shown
// and "&plain=1" when the texts are shown without their points.
// `key` is the access token or a one-use print key (web/print_keys.h).
std::string printAddress(std::string_view key, std::string_view id, bool trans,
                         bool plain = false);

}  // namespace exports

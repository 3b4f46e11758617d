// The maker's credit on the lyrics sheets, and the site it names.
#pragma once

#include <string>
#include <string_view>

namespace exports {

// The maker's site as a bare host name, used by the credit line, the LRC
// header and the one web address of the maker that the page may open.
inline constexpr std::string_view kSiteHost = "tavrinel.com";

// "התמלול נעשה בתוכנה החינמית של "Tavrinel" · <site host>".
std::string creditLine();

}  // namespace exports

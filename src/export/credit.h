// The maker's credit on the lyrics sheets, and the site it names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exports {

// The maker's site as a bare host name, used by the credit line, the LRC
// header and the one web address of the maker that the page may open.
inline constexpr std::string_view kSiteHost = "tavrinel.com";

// "התמלול נעשה בתוכנה החינמית של "Tavrinel" · <site host>".
std::string creditLine();

// The credit line in the pieces that a right-to-left sheet lays out on their
// own: the quoted name and the site read left to right, the rest right to
// left. Set as one stretch of text, the quotation marks and the dot would
// join the Latin words around them and land on the wrong sides; each
// left-to-right piece is isolated instead. Joined, the pieces give
// `creditLine()`.
struct CreditPart {
  std::string Text;
  bool LeftToRight = false;
};
std::vector<CreditPart> creditParts();

}  // namespace exports

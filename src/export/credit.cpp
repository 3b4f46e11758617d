/*
 * Defines the credit text once, as directional pieces, and derives the plain line by joining those
 * pieces in order.
 */
#include "export/credit.h"

namespace exports {

std::vector<CreditPart> creditParts() {
  return {{"התמלול נעשה בתוכנה החינמית של ", false},
          {"\"Tavrinel\"", true},
          {" \u00b7 ", false},
          {std::string(kSiteHost), true}};
}

std::string creditLine() {
  std::string out;
  for (const CreditPart& part : creditParts()) out += part.Text;
  return out;
}

}  // namespace exports

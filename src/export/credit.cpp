#include "export/credit.h"

namespace exports {

std::string creditLine() {
  return "התמלול נעשה בתוכנה החינמית של \"Tavrinel\" \u00b7 " + std::string(kSiteHost);
}

}  // namespace exports

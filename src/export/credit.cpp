#include "export/credit.h"

std::string creditLine() {
  return "התמלול נעשה בתוכנה החינמית של \"Tavrinel\" \u00b7 " + std::string(kSiteHost);
}

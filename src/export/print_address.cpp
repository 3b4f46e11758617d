/*
 * Joins the parts as given, with no percent-encoding, so key and id must already be URL-safe.
 */
#include "export/print_address.h"

namespace exports {

std::string printAddress(std::string_view key, std::string_view id, bool trans, bool plain) {
  std::string url = "/print?k=";
  url += key;
  url += "&id=";
  url += id;
  if (trans) url += "&trans=1";
  if (plain) url += "&plain=1";
  return url;
}

}  // namespace exports

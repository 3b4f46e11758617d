/*
 * Decides what may be opened: addresses by exact match with a fixed list, paths by comparing their
 * cleaned form, or its parent, with the cleaned output folder.
 */
#include "export/openable.h"

#include <algorithm>
#include <array>

#include "export/credit.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"

namespace exports {

std::span<const std::string> openableAddresses() {
  // Static because the returned span only points at these strings.
  static const std::array<std::string, 3> addresses = {
      std::string(kKeyPageAddress),
      std::string(kTermsAddress),
      "https://" + std::string(kSiteHost) + "/",
  };
  return addresses;
}

bool openableAddress(std::string_view url) {
  return std::ranges::any_of(openableAddresses(),
                             [&](const std::string& address) { return url == address; });
}

std::expected<std::string, base::Error> openablePath(const std::string& given) {
  std::string folder = platform::cleanPath(shell::outputDir());
  std::string target = given.empty() ? folder : platform::cleanPath(given);
  // A file in a subfolder has another parent, so it is refused before the folder is made.
  if (target != folder && platform::parentPath(target) != folder) return base::fail("forbidden");
  (void)platform::makeDirs(folder);  // a folder not made yet opens empty, not as an error
  return target;
}

}  // namespace exports

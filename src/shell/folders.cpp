/*
 * Derives each path from a per-user root given by the platform layer, with a substitute for a root
 * that comes back empty.
 */
#include "shell/folders.h"

#include "platform/folders.h"

namespace shell {

using platform::joinPath;

std::string dataDir() {
  std::string root = platform::localDataRoot();
  if (root.empty()) root = platform::tempDir();
  return joinPath(root, "Lyrafon");
}

std::string projectsDir() { return joinPath(dataDir(), "projects"); }

std::string settingsPath() {
  std::string root = platform::configRoot();
  if (root.empty()) root = platform::tempDir();
  return joinPath(joinPath(root, "Lyrafon"), "settings.json");
}

std::string outputDir() {
  std::string docs = platform::documentsDir();
  if (docs.empty()) {
    std::string home = platform::homeDir();
    // With neither folder known the path is relative, so it depends on the working directory.
    docs = home.empty() ? "Documents" : joinPath(home, "Documents");
  }
  return joinPath(docs, "תמלולים");
}

}  // namespace shell

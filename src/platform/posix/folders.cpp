/*
 * Finds the user's folders from environment variables and handles slash-separated paths as text,
 * without checking that a folder exists. A set XDG variable wins over a path under HOME. With
 * neither to build on, the data, config and documents lookups return an empty string, which
 * callers must test for, while the temporary folder falls back to /tmp.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>

#include "platform/path_text.h"

namespace platform {

std::string envVar(const char* name) {
  // An unset variable and one set to nothing both come back empty, so callers need one test.
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeDir() { return envVar("HOME"); }

std::string localDataRoot() {
  std::string xdg = envVar("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + "/.local/share";
}

std::string configRoot() {
  std::string xdg = envVar("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + "/.config";
}

std::string tempDir() {
  std::string t = envVar("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, with $HOME expanded; empty when absent.
static std::string xdgDocuments(const std::string& home) {
  std::string config = configRoot();
  if (config.empty()) return "";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // The first line with the key decides; a commented-out one starts with # and does not match.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"') {
      // In "$HOME/Docs" the closing quote is at index 11, so ten characters are kept; cutting the
      // five of $HOME below leaves /Docs to append to the home folder.
      size_t close = value.find('"', 1);
      value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (value.starts_with("$HOME")) {
      if (home.empty()) return "";
      value = home + value.substr(5);
    }
    // A relative value counts as absent, so documentsDir falls back to Documents under the home
    // folder.
    if (value.empty() || value.front() != '/') return "";
    return value;
  }
  return "";
}

std::string documentsDir() {
  std::string home = homeDir();
  std::string docs = xdgDocuments(home);
  if (!docs.empty()) return docs;
  if (home.empty()) return "";
  return home + "/Documents";
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; a lone "/" stays.
std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::string out = (rooted ? "/" : "") + resolveSegments(path, rooted, "/", '/');
  return out.empty() ? "." : out;
}

std::string parentPath(std::string_view path) {
  std::string clean = cleanPath(path);
  size_t slash = clean.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return clean.substr(0, slash);
}

}  // namespace platform

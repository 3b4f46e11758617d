#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "platform/folders.h"
#include "platform/files.h"
#include "shell/ids.h"
#endif

namespace {
#ifdef _WIN32
// The Windows folders, laid out as in a user profile inside the home folder.
const char* kVars[TempHome::kVarCount] = {"USERPROFILE", "LocalAppData", "AppData",
                                         "TEMP",        "TMP",          "HOME"};
#else
const char* kVars[TempHome::kVarCount] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR",
                                         "LocalAppData"};
#endif
}  // namespace

TempHome::TempHome() {
#ifdef _WIN32
  path_ = platform::joinPath(platform::tempDir(), "lyrafon-test-" + newID());
  platform::makeDirs(path_);
#else
  std::string base = std::filesystem::temp_directory_path() / "lyrafon-test-XXXXXX";
  path_ = mkdtemp(base.data());
#endif
#ifdef _WIN32
  for (int i = 0; i < kVarCount; i++) {
    saved_[i] = platform::envVar(kVars[i]);  // UTF-8, as the runtime's copy is not
    had_[i] = !saved_[i].empty();
  }
  setenv("USERPROFILE", path_.c_str(), 1);
  setenv("HOME", path_.c_str(), 1);
  setenv("LocalAppData", (*this / "AppData/Local").c_str(), 1);
  setenv("AppData", (*this / "AppData/Roaming").c_str(), 1);
  platform::makeDirs(*this / "tmp");
  setenv("TEMP", (*this / "tmp").c_str(), 1);
  setenv("TMP", (*this / "tmp").c_str(), 1);
#else
  for (int i = 0; i < kVarCount; i++) {
    const char* v = std::getenv(kVars[i]);
    had_[i] = v != nullptr;
    if (v) saved_[i] = v;
  }
  setenv("HOME", path_.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("LocalAppData");
  std::filesystem::create_directories(path_ + "/tmp");
  setenv("TMPDIR", (path_ + "/tmp").c_str(), 1);
#endif
}

TempHome::~TempHome() {
  for (int i = 0; i < kVarCount; i++) {
    if (had_[i]) {
      setenv(kVars[i], saved_[i].c_str(), 1);
    } else {
      unsetenv(kVars[i]);
    }
  }
#ifdef _WIN32
  platform::removeAll(path_);
#else
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
#endif
}

std::string TempHome::operator/(const std::string& rel) const {
#ifdef _WIN32
  std::string out = path_ + "\\" + rel;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
#else
  return path_ + "/" + rel;
#endif
}

void writeTestFile(const std::string& path, const std::string& data) {
#ifdef _WIN32
  // UTF-8 paths (Hebrew names) through the platform layer, which speaks them.
  platform::makeDirs(platform::parentPath(path));
  auto out = platform::OutFile::create(path, 0644, platform::OutFile::Mode::kTruncate);
  if (out) out->write(data);
#else
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
#endif
}

std::string readTestFile(const std::string& path) {
#ifdef _WIN32
  return platform::readFile(path).value_or("");
#else
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
#endif
}

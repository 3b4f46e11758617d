#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
const char* kVars[5] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "LocalAppData"};
}

TempHome::TempHome() {
  std::string base = std::filesystem::temp_directory_path() / "lyrafon-test-XXXXXX";
  path_ = mkdtemp(base.data());
  for (int i = 0; i < 5; i++) {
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
}

TempHome::~TempHome() {
  for (int i = 0; i < 5; i++) {
    if (had_[i]) {
      setenv(kVars[i], saved_[i].c_str(), 1);
    } else {
      unsetenv(kVars[i]);
    }
  }
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeTestFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string readTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

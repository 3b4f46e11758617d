// A private home folder for a fuzz target that touches the disk: HOME and the
// XDG folders point into a fresh folder in memory-backed storage when there is
// one, so that the writes (each flushed to the disk) stay cheap.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

inline const std::string& fuzzHome() {
  // Never destroyed, so that the removal at exit can still read it.
  static const std::string* home = [] {
    namespace fs = std::filesystem;
    fs::path root = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* dir = new std::string((root / ("lyrafon-fuzz-" + std::to_string(getpid()))).string());
    fs::remove_all(*dir);
    fs::create_directories(*dir);
    setenv("HOME", dir->c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    // Removed at exit; a crash leaves it for the crash's inspection.
    std::atexit([] { std::filesystem::remove_all(fuzzHome()); });
    return dir;
  }();
  return *home;
}

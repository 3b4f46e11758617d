// A fresh temporary home folder for one test: HOME and the XDG folders (on
// Windows the profile, application-data and temporary folders) point into it
// while the object lives, and it is removed afterwards.
#pragma once

#include <string>

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the home folder ("/" in `rel` becomes "\\" on Windows).
  std::string operator/(const std::string& rel) const;

#ifdef _WIN32
  static constexpr int kVarCount = 6;  // USERPROFILE, LocalAppData, AppData, TEMP, TMP, HOME
#else
  static constexpr int kVarCount = 5;
#endif

 private:
  std::string path_;
  std::string saved_[kVarCount];
  bool had_[kVarCount];
};

// Writes `data` to `path`, creating parent folders.
void writeTestFile(const std::string& path, const std::string& data);
// The file's bytes, or "" when it cannot be read.
std::string readTestFile(const std::string& path);

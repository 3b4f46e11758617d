// A fresh temporary home folder for one test: HOME and the XDG folders point
// into it while the object lives, and it is removed afterwards.
#pragma once

#include <string>

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the home folder.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
  std::string saved_[5];
  bool had_[5];
};

// Writes `data` to `path`, creating parent folders.
void writeTestFile(const std::string& path, const std::string& data);
// The file's bytes, or "" when it cannot be read.
std::string readTestFile(const std::string& path);

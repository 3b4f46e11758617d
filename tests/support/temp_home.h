// A fresh temporary home folder for one test: HOME and the XDG folders (on
// Windows the profile, application-data and temporary folders, and under Wine
// the Documents folder) point into it while the object lives, and it is
// removed afterwards.
#pragma once

#include <optional>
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
  // USERPROFILE, LocalAppData, AppData, TEMP, TMP, HOME; and under Wine the
  // shell's Documents folder.
  static constexpr int kVarCount = 6;
#else
  static constexpr int kVarCount = 5;
#endif

 private:
  std::string path_;
  std::string saved_[kVarCount];
  bool had_[kVarCount];
#ifdef _WIN32
  std::optional<std::wstring> savedDocuments_;
  bool movedDocuments_ = false;
#endif
};

// Writes `data` to `path`, creating parent folders.
void writeTestFile(const std::string& path, const std::string& data);
// The file's bytes, or "" when it cannot be read.
std::string readTestFile(const std::string& path);

/*
 * Redirects the process's environment into a new folder for as long as a TempHome lives. The
 * constructor makes the folder, saves the old variables and only then overwrites them; the
 * destructor puts them back and deletes the tree. `saved_` and `had_` are matched to `kVars` by
 * index. The environment belongs to the whole process, so homes that overlap must end in the
 * reverse order of their creation. The two file helpers at the end take full paths and need no
 * TempHome.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/folders.h"
#include "platform/files.h"
#include "shell/ids.h"
#endif

namespace {
#ifdef _WIN32
// Where the shell finds the Documents folder. Under Wine, whose prefix is
// thrown away after the run, each home gets a Documents folder of its own
// there; a real desktop's is never touched.
const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Wine's ntdll exports `wine_get_version`, which the one in Windows does not have.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring wide(const std::string& s) {
  // The first call only measures, the second fills. The length is passed explicitly, so `n` counts
  // no terminator.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Sets the Documents folder to `value` (nullopt: removes the entry) and gives
// what was there before.
std::optional<std::wstring> setDocuments(const std::optional<std::wstring>& value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> old;
  wchar_t buf[4096];
  DWORD size = sizeof buf - sizeof(wchar_t);
  if (RegQueryValueExW(key, L"Personal", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) ==
      ERROR_SUCCESS) {
    // `size` is in bytes and may include the terminator: a four-character path stored with it
    // takes 10 bytes and gives 5 characters, the last of which the loop strips.
    old = std::wstring(buf, size / sizeof(wchar_t));
    while (!old->empty() && old->back() == L'\0') old->pop_back();
  }
  if (value) {
    // The registry wants bytes with the terminator counted, hence the + 1.
    RegSetValueExW(key, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, L"Personal");
  }
  RegCloseKey(key);
  return old;
}
#endif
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
  path_ = platform::joinPath(platform::tempDir(), "lyrafon-test-" + shell::newID());
  platform::makeDirs(path_);
#else
  // This reads TMPDIR, so it has to come before the variable is changed below.
  std::string base = std::filesystem::temp_directory_path() / "lyrafon-test-XXXXXX";
  // `mkdtemp` writes the unique name over the X's in place, so it needs the string's own mutable
  // buffer.
  path_ = mkdtemp(base.data());
#endif
#ifdef _WIN32
  for (int i = 0; i < kVarCount; i++) {
    saved_[i] = platform::envVar(kVars[i]);  // UTF-8, as the runtime's copy is not
    // A variable that reads as empty counts as unset here, and the destructor removes it.
    had_[i] = !saved_[i].empty();
  }
  setenv("USERPROFILE", path_.c_str(), 1);
  setenv("HOME", path_.c_str(), 1);
  setenv("LocalAppData", (*this / "AppData/Local").c_str(), 1);
  setenv("AppData", (*this / "AppData/Roaming").c_str(), 1);
  platform::makeDirs(*this / "tmp");
  setenv("TEMP", (*this / "tmp").c_str(), 1);
  setenv("TMP", (*this / "tmp").c_str(), 1);
  if (underWine()) {
    platform::makeDirs(*this / "Documents");
    savedDocuments_ = setDocuments(wide(*this / "Documents"));
    movedDocuments_ = true;
  }
#else
  for (int i = 0; i < kVarCount; i++) {
    const char* v = std::getenv(kVars[i]);
    // Kept apart from the value, so that a variable set to "" is restored as "" and not removed.
    had_[i] = v != nullptr;
    if (v) saved_[i] = v;
  }
  setenv("HOME", path_.c_str(), 1);
  // Removed rather than left alone: values from the caller's session could point outside the new
  // home.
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
  // With no saved entry this deletes the one the constructor wrote.
  if (movedDocuments_) setDocuments(savedDocuments_);
  platform::removeAll(path_);
#else
  std::error_code ec;
  // A test may have taken away its own rights to the folder, and without them its entries could
  // not be removed. Errors go to `ec`, as a destructor must not throw.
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
  // The temporary stream closes at the end of this statement, so the data can be read back on
  // return.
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

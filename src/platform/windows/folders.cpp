/*
 * Finds the user's standard folders and takes paths apart as text. Folder lookups ask the
 * environment or the system in UTF-16 and hand back UTF-8; an empty string means that the folder
 * is not known, except for the temporary folder, which has a fallback. The path functions never
 * touch the disk, accept both separators, and build on one helper that measures the drive or share
 * at the start.
 */
#include "platform/folders.h"

#include <objbase.h>
#include <shlobj.h>

#include "platform/path_text.h"
#include "platform/windows/win.h"

namespace platform {

using win::narrow;
using win::wide;

// The first call gives the size with the closing null, the second the length without it: for
// "C:\Users" 9, then 8, and the resize drops the null. An unset variable and an empty one both
// give "".
std::string envVar(const char* name) {
  std::wstring wname = wide(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

std::string homeDir() { return envVar("USERPROFILE"); }

// This part of the profile stays on the machine, while AppData may roam with the user's account.
std::string localDataRoot() { return envVar("LocalAppData"); }

std::string configRoot() { return envVar("AppData"); }

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // A result above MAX_PATH is the size that would be needed, not a length, so the buffer is not
  // used. The loop below stops at three characters to keep the backslash of a root such as "C:\".
  std::wstring path(buf, n > MAX_PATH ? 0 : n);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) return "C:\\Windows\\Temp";
  return narrow(path);
}

std::string documentsDir() {
  // FOLDERID_Documents, {FDD39AD0-238F-46AF-ADB4-6C85480369C7}.
  static const GUID kDocuments = {
      0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
  using GetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
  using TaskMemFree = void(WINAPI*)(void*);
  // Both functions are looked up once, on the first call; if either is missing, the folder counts
  // as unknown.
  static const auto getPath =
      win::systemProcAs<GetKnownFolderPath>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto memFree = win::systemProcAs<TaskMemFree>(L"ole32.dll", "CoTaskMemFree");
  if (!getPath || !memFree) return "";
  wchar_t* out = nullptr;
  HRESULT hr = getPath(kDocuments, 0, nullptr, &out);
  if (hr != S_OK || out == nullptr) {
    if (out) memFree(out);
    return "";
  }
  // Bounds the search for the closing null.
  constexpr size_t kMaxUnits = 32768;
  size_t n = 0;
  while (n < kMaxUnits && out[n] != L'\0') n++;
  // The view points into the system's memory, so the text must be converted before that memory is
  // freed.
  std::string path = narrow(std::wstring_view(out, n));
  memFree(out);
  return path;
}

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// Length of the volume name that starts the path: "C:" or "\\server\share".
size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    return 2;
  }
  // A dot in third place marks a device path such as "\\.\NUL", which has no share.
  if (path.size() >= 5 && isSep(path[0]) && isSep(path[1]) && !isSep(path[2]) && path[2] != '.') {
    // \\server\share: up to the separator after the share name.
    size_t i = 2;
    while (i < path.size() && !isSep(path[i])) i++;
    // A server without a share name is no volume: "\\server" and "\\server\" both give 0. For
    // "\\server\share\a" the result is 14.
    if (i >= path.size() - 1) return 0;
    i++;
    if (isSep(path[i])) return 0;
    while (i < path.size() && !isSep(path[i])) i++;
    return i;
  }
  return 0;
}

std::string withBackslashes(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  // An empty first part adds no separator, so the result stays relative.
  if (!out.empty() && !isSep(out.back())) out += '\\';
  out += b;
  return out;
}

std::string baseName(std::string_view path) {
  // Taking the volume off first makes "C:song.mp3" give "song.mp3", and "C:\" give "\".
  path.remove_prefix(volumeLength(path));
  if (path.empty()) return ".";
  while (!path.empty() && isSep(path.back())) path.remove_suffix(1);
  if (path.empty()) return "\\";
  size_t i = path.size();
  while (i > 0 && !isSep(path[i - 1])) i--;
  return std::string(path.substr(i));
}

std::string cleanPath(std::string_view path) {
  size_t volLen = volumeLength(path);
  std::string vol = withBackslashes(path.substr(0, volLen));
  std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    if (vol.empty()) return ".";
    return vol.size() == 2 ? vol + "." : vol;  // "C:" alone is that drive's current folder
  }
  bool rooted = isSep(rest.front());
  std::string out = vol;
  if (rooted) out += '\\';
  out += resolveSegments(rest, rooted, "\\/", '\\');
  if (out.empty()) return ".";
  // The dot keeps a path that resolved to nothing from ending as a bare drive.
  if (out == vol && vol.size() == 2) return vol + ".";
  return out;
}

std::string parentPath(std::string_view path) {
  std::string clean = cleanPath(path);
  size_t volLen = volumeLength(clean);
  size_t slash = clean.rfind('\\');
  // "song.mp3" gives "." and "C:song.mp3" gives "C:.", the current folder of that drive.
  if (slash == std::string::npos || slash < volLen) {
    return volLen ? clean.substr(0, volLen) + "." : ".";
  }
  // The root keeps its backslash: "C:\a" gives "C:\", and "C:\" is its own parent, so a walk
  // upwards must stop when the path no longer changes.
  if (slash == volLen) return clean.substr(0, volLen + 1);
  return clean.substr(0, slash);
}

}  // namespace platform

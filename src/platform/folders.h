// Where the operating system keeps the user's folders. Paths are UTF-8 text;
// every function here only computes, none creates anything.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable, empty when unset.
std::string envVar(const char* name);

// The per-user folder for local application data (LocalAppData on Windows),
// empty when it cannot be determined.
std::string localDataRoot();

// The per-user folder for roaming configuration, empty when unknown.
std::string configRoot();

// The system's temporary folder (never empty).
std::string tempDir();

// The user's home folder, empty when unknown.
std::string homeDir();

// The Documents folder as the desktop reports it, empty when it does not.
std::string documentsDir();

// `a` and `b` joined with the platform's separator.
std::string joinPath(std::string_view a, std::string_view b);

// The path's last element (after the last separator of the platform's rules);
// "." for an empty path.
std::string baseName(std::string_view path);

// Lexical cleaning: separators unified, repeated ones dropped, "." and ".."
// resolved. "." for an empty path.
std::string cleanPath(std::string_view path);

// The folder part of a cleaned path ("." when there is none).
std::string parentPath(std::string_view path);

}  // namespace platform

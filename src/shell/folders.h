// The program's folders and files. Each call works the path out anew from the
// environment; none creates anything (the first writer of a folder does).
#pragma once

#include <string>

namespace shell {

// The data folder: the per-user local data folder joined with "Lyrafon", else
// the temporary folder joined with "Lyrafon".
std::string dataDir();

// The data folder joined with "projects": one folder per song.
std::string projectsDir();

// The settings file: the configuration folder (else the temporary folder)
// joined with "Lyrafon" and "settings.json".
std::string settingsPath();

// The Documents folder (else the home folder joined with "Documents", else
// "Documents") joined with "תמלולים".
std::string outputDir();

}  // namespace shell

// The user's remembered settings and their reading at start.
#pragma once

#include <string>

namespace shell {

struct Settings {
  bool Accepted = false;  // the user has accepted the terms of use
  std::string Key;        // the stored form of the API key; empty when none
  std::string Model;      // the chosen Gemini model; empty means the default
  std::string Options;    // raw JSON text kept for the page; empty when none
};

// Reads the settings file at `settingsPath()`. Never fails: no file, an
// unreadable one or one that is not JSON gives the defaults, and a member of
// the wrong JSON type keeps its default while the others are taken.
Settings loadSettings();

// The same reading from a file's text.
Settings parseSettings(std::string_view text);

}  // namespace shell

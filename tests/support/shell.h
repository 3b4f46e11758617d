// Running a shell command from a test, for the real programs that open what
// the system writes (unzip, LibreOffice, pdftotext, ffmpeg, the browser).
#pragma once

#include <string>

struct ShellResult {
  std::string out;  // standard output (add 2>&1 to the command for errors)
  int code = -1;    // exit code; -1 when it did not exit normally
};

ShellResult runShell(const std::string& command);

// `s` quoted for the shell as one word.
std::string shellQuote(const std::string& s);

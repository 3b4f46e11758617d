#include "support/shell.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>

ShellResult runShell(const std::string& command) {
  ShellResult r;
#ifdef _WIN32
  // No POSIX shell and none of its programs on Windows: the tests that need
  // them are left out of the Windows run (scripts/test-windows).
  (void)command;
#else
  FILE* f = popen(command.c_str(), "r");
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  int status = pclose(f);
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
#endif
  return r;
}

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

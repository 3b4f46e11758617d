// setenv and unsetenv for the Windows build of the tests, which change the
// environment with the POSIX calls. Values are UTF-8; the change reaches both
// the C runtime's copy (getenv) and the system's (GetEnvironmentVariableW).
// Included into every test source of that build by tests/CMakeLists.txt.
#pragma once

#ifdef _WIN32
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#endif

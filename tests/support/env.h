#pragma once
// setenv and unsetenv where the C library has only _putenv_s (Windows), so
// that tests can set the environment the same way everywhere.

#include <cstdlib>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int /*overwrite*/) { return _putenv_s(name, value); }
// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

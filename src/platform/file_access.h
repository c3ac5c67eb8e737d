#pragma once
// Who has a file open, and whether its permissions let this user at it.

#include <string>

namespace brevant::platform {

// The process that has `file` open, as "name (pid N)" ("a copy (pid N)"
// without a name); empty when none is seen. Only this user's processes (and
// every one for root) can be seen; none on Windows.
std::string processHolding(const std::string& file);

// True when the permissions of `path` refuse this user reading and writing
// it (POSIX). False on Windows, where only opening it tells.
bool readWriteRefused(const std::string& path);

}  // namespace brevant::platform

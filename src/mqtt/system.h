#pragma once
// What the MQTT link needs from the system: the host's name, a file only its
// owner may read, and where TLS certificates come from. One source per
// system (system_posix.cpp, system_windows.cpp).

#include <optional>
#include <string>

namespace brevant::mqtt {

// The host's name for the default topic; empty if the system gives none.
std::string hostName();

// The whole of a regular file (up to a few KiB) that no one but its owner
// and the system itself may read or write, owned by this user or the
// system. Refused otherwise, with why (the text names the owner).
std::optional<std::string> readOwnerOnlyFile(const std::string& path, std::string* why);

// Empty where mqtts:// can be used, with a CA file of the user's or
// without, else why not.
std::string tlsProblem(bool caFileGiven);
// The folder of the system's CA certificates for libmosquitto.
const char* systemCaFolder();

}  // namespace brevant::mqtt

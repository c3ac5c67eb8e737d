#pragma once
// Windows only: how the password file's access rights are judged.

#include <windows.h>

#include <string>

namespace brevant::mqtt {

// Empty when no one but `me`, the system account and the administrators may
// read or write a file with this security descriptor (its owner and access
// list), and it is owned by one of them; else why not.
std::string rightsProblem(PSECURITY_DESCRIPTOR sd, PSID me);

}  // namespace brevant::mqtt

#include "platform/paths.h"

#include <cstdlib>
#include <exception>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace brevant::platform {

std::filesystem::path pathFromNative(const char* name) noexcept {
  if (name == nullptr) return {};
  try {
    return std::filesystem::path(name);
  } catch (const std::exception&) {
    return {};
  }
}

std::string homeFolder() {
#ifdef _WIN32
  return {};
#else
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
#endif
}

}  // namespace brevant::platform

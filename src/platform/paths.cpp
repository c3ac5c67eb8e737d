#include "platform/paths.h"

#include <cstdlib>
#include <exception>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace brevant::platform {

std::filesystem::path pathFromNative(const char* name) noexcept {
  if (name == nullptr) return {};
  try {
#ifdef _WIN32
    // The command line's code page (UTF-8 for our tools, by their manifest);
    // a narrow path would be read byte by byte.
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide.data(), n);
    wide.pop_back();
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(name);
#endif
  } catch (const std::exception&) {
    return {};
  }
}

std::string homeFolder() {
#ifdef _WIN32
  return {};
#else
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
#endif
}

}  // namespace brevant::platform

#pragma once
// The separator the system's paths put between a folder and a name.

namespace brevant::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace brevant::platform

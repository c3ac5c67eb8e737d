#pragma once
// A file name the window got from Qt, as the system's file calls take it.

#include <QString>
#include <filesystem>

namespace brevant {

// With nothing converted on the way: the bytes Qt decoded it from (POSIX),
// its UTF-16 (Windows).
std::filesystem::path nativeFileName(const QString& name);

}  // namespace brevant

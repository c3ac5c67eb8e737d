/*
 * Passes a Qt file name on as wide characters.
 */
#include "app/native_file_name.h"

namespace brevant {

// A narrow string would go through the code page, losing characters.
std::filesystem::path nativeFileName(const QString& name) { return name.toStdWString(); }

}  // namespace brevant

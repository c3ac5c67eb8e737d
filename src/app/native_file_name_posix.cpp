/*
 * Encodes a Qt file name for POSIX calls.
 */
#include <QFile>

#include "app/native_file_name.h"

namespace brevant {

// QString's own toStdString would give UTF-8 whatever the locale.
std::filesystem::path nativeFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace brevant

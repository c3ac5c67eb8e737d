#include <optional>

#include "platform/atomic_file.h"
#include "platform/kept_file.h"

namespace brevant::platform {

// replaceFile follows no link here, so there is no walk to save: each look
// goes by the path.
struct KeptFile::Held {
  std::filesystem::path path;
  FileStamp stamp;
};

KeptFile::KeptFile() = default;
KeptFile::~KeptFile() = default;

bool KeptFile::replace(const std::filesystem::path& path, std::string_view bytes) {
  held_.reset();
  if (!replaceFile(path, bytes, false)) return false;
  if (const auto stamp = fileStamp(path)) held_.reset(new Held{path, *stamp});
  return true;
}

bool KeptFile::touch(const std::filesystem::path& path) {
  std::optional<FileStamp> now;
  if (held_ && held_->path == path && fileStamp(path) == held_->stamp && touchFile(path)) now = fileStamp(path);
  if (!now) {
    held_.reset();
    return false;
  }
  held_->stamp = *now;
  return true;
}

}  // namespace brevant::platform

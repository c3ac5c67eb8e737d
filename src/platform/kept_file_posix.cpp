#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/kept_file.h"
#include "platform/safe_path.h"

namespace brevant::platform {

namespace {

// The regular file `name` in `folder`, never through a link.
std::optional<FileStamp> stampIn(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

}  // namespace

struct KeptFile::Held {
  std::filesystem::path path;  // as the caller names it
  SafePath at;                 // the last write's walk: the folder held, no entry
  FileStamp stamp;

  std::optional<struct stat> asLeft(const std::filesystem::path& named) const;
};

KeptFile::KeptFile() = default;
KeptFile::~KeptFile() = default;

// The path, followed as the system follows it, still ends at the file we
// left in the held folder: then no link or folder put on the way since can
// lead anywhere else, and nothing needs walking again. When it ends
// elsewhere (a folder moved or replaced, the file replaced or gone), the
// file is let go and a replace walks the path anew, judging its links.
std::optional<struct stat> KeptFile::Held::asLeft(const std::filesystem::path& named) const {
  struct stat st {};
  if (named != path || ::stat(named.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || stampOf(st) != stamp)
    return std::nullopt;
  return st;
}

bool KeptFile::replace(const std::filesystem::path& path, std::string_view bytes) {
  const std::string& named = path.native();
  if (named.empty() || named.find('\0') != std::string::npos) return false;
  SafePath at;
  if (const auto st = held_ ? held_->asLeft(path) : std::nullopt) {
    at = std::move(held_->at);
    at.entryStat = *st;
  } else {
    at = resolveSafely(named);
  }
  held_.reset();
  if (!replaceResolved(at, bytes, false)) return false;
  const auto stamp = stampIn(at.folder.get(), at.name);
  if (!stamp) return true;
  at.entry = UniqueFd();  // the old file, gone now
  at.entryStat.reset();
  held_.reset(new Held{path, std::move(at), *stamp});
  return true;
}

bool KeptFile::touch(const std::filesystem::path& path) {
  if (!held_ || !held_->asLeft(path)) {
    held_.reset();
    return false;
  }
  // In the held folder and never through a link: a name swapped since the
  // look above moves only the time of an entry there.
  const int folder = held_->at.folder.get();
  const std::string& name = held_->at.name;
  std::optional<FileStamp> now;
  if (::utimensat(folder, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0) now = stampIn(folder, name);
  if (!now || now->device != held_->stamp.device || now->inode != held_->stamp.inode) {
    held_.reset();
    return false;
  }
  held_->stamp = *now;
  return true;
}

}  // namespace brevant::platform

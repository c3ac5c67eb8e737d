#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/kept_file.h"
#include "platform/safe_path.h"

namespace brevant::platform {

namespace {

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<unsigned long long>(st.st_dev);
  s.inode = static_cast<unsigned long long>(st.st_ino);
  s.size = static_cast<unsigned long long>(st.st_size);
#if defined(__APPLE__)
  s.modifiedNs = st.st_mtimespec.tv_sec * 1000000000LL + st.st_mtimespec.tv_nsec;
  s.changedNs = st.st_ctimespec.tv_sec * 1000000000LL + st.st_ctimespec.tv_nsec;
#else
  s.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  s.changedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
#endif
  return s;
}

// The regular file `name` in `folder`, never through a link.
std::optional<FileStamp> stampIn(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

}  // namespace

struct KeptFile::Held {
  std::filesystem::path path;  // as the caller names it
  UniqueFd folder;             // where the safe walk put the file
  std::string name;
  FileStamp stamp;
};

KeptFile::KeptFile() = default;
KeptFile::~KeptFile() = default;

bool KeptFile::replace(const std::filesystem::path& path, std::string_view bytes) {
  held_.reset();
  const std::string& named = path.native();
  if (named.empty() || named.find('\0') != std::string::npos) return false;
  SafePath at = resolveSafely(named);
  if (!replaceResolved(at, bytes, false)) return false;
  const auto stamp = stampIn(at.folder.get(), at.name);
  if (stamp) held_.reset(new Held{path, std::move(at.folder), at.name, *stamp});
  return true;
}

bool KeptFile::touch(const std::filesystem::path& path) {
  if (!held_ || held_->path != path) {
    held_.reset();
    return false;
  }
  // The path, followed as the system follows it, still ends at the file we
  // left in the held folder. Then no link or folder put on the way since can
  // lead anywhere else, and nothing on the way needs walking again; when it
  // ends elsewhere (a folder moved or replaced, the file replaced or gone),
  // the caller's replace walks it anew and judges its links.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || stampOf(st) != held_->stamp) {
    held_.reset();
    return false;
  }
  // In the held folder and never through a link: a name swapped since the
  // look above moves only the time of an entry there.
  const int folder = held_->folder.get();
  if (::utimensat(folder, held_->name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) {
    held_.reset();
    return false;
  }
  const auto now = stampIn(folder, held_->name);
  if (!now || now->device != held_->stamp.device || now->inode != held_->stamp.inode) {
    held_.reset();
    return false;
  }
  held_->stamp = *now;
  return true;
}

}  // namespace brevant::platform

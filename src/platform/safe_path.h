#pragma once
// Following the symbolic links of a path only where no other user can have
// put them. Each link is checked and read through one descriptor, and each
// folder is held open once reached, so that names swapped in the meantime
// (a rename, an exchange of two names) cannot change what is checked or
// where a write lands.

#ifndef _WIN32
#include <sys/stat.h>

#include <optional>
#include <string>

namespace brevant::platform {

// A descriptor that is closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class Resolution {
  Resolved,  // `name` in `folder`, there or not
  Unsafe,    // a link that another user may have made, or more links than the system follows
  Failed,    // a folder on the way is missing or not a folder, or the system refused
};

struct SafePath {
  Resolution outcome = Resolution::Failed;
  UniqueFd folder;  // opened as a path only: usable with the *at calls
  struct stat folderStat {};
  std::string name;  // never empty, ".", ".." or holding a '/'
  UniqueFd entry;    // the entry itself, never a link, when there is one
  std::optional<struct stat> entryStat;
};

// Walks `path` part by part from the root or the working directory. A link
// is followed when it is ours, or when its folder is one that no other
// user may write and that is ours or root's (the kernel's rule for sticky
// folders, made stricter); at most 40 links, as the system follows. ".."
// is the folder's real parent, as the system takes it after a link. A path
// that names a folder (ending in '/', "." or "..") is Failed.
SafePath resolveSafely(const std::string& path);

}  // namespace brevant::platform
#endif

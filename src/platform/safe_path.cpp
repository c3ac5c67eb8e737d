#include "platform/safe_path.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

namespace brevant::platform {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

constexpr int kMaxLinks = 40;  // the system's own limit
constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Pushes the parts of `path` so that the first is taken next. A trailing
// '/' names a folder: it is kept as a final ".".
void pushParts(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.emplace_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  if (!path.empty() && path.back() == '/') parts.emplace_back(".");
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// A link is followed when it is ours, or when only our user (or root) can
// have put it in its folder.
bool safeToFollow(const struct stat& link, const struct stat& folder) {
  if (link.st_uid == ::geteuid()) return true;
  const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersMayWrite && (folder.st_uid == ::geteuid() || folder.st_uid == 0);
}

// The entry `name` in `at`, never followed. Where a folder is wanted,
// O_DIRECTORY first, as that mounts an automounted folder; a link fails it
// and is opened as a link.
UniqueFd openEntry(int at, const std::string& name, bool folderWanted) {
  if (folderWanted) {
    const int fd = ::openat(at, name.c_str(), kPathFlags | O_DIRECTORY);
    if (fd >= 0 || errno != ENOTDIR) return UniqueFd(fd);
  }
  return UniqueFd(::openat(at, name.c_str(), kPathFlags));
}

bool openFolder(SafePath& at, int from, const char* name) {
  at.folder = UniqueFd(::openat(from, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return at.folder && ::fstat(at.folder.get(), &at.folderStat) == 0;
}

bool readLink(int link, std::string& text) {
  char to[4096];
  const ssize_t n = ::readlinkat(link, "", to, sizeof to);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to) return false;
  text.assign(to, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

SafePath resolveSafely(const std::string& path) {
  SafePath at;
  if (path.empty() || path.find('\0') != std::string::npos) return at;
  std::vector<std::string> todo;  // the parts still to walk, the next one last
  pushParts(todo, path);
  if (!openFolder(at, AT_FDCWD, path.front() == '/' ? "/" : ".")) return at;
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    const bool last = todo.empty();
    if (part == "." || part == "..") {
      if (last) return at;  // a folder, not a file
      if (part == ".." && !openFolder(at, at.folder.get(), "..")) return at;
      continue;
    }
    UniqueFd entry = openEntry(at.folder.get(), part, !last);
    if (!entry) {
      if (last && errno == ENOENT) {
        at.name = part;
        at.outcome = Resolution::Resolved;
      }
      return at;
    }
    struct stat st {};
    if (::fstat(entry.get(), &st) != 0) return at;
    if (S_ISLNK(st.st_mode)) {
      std::string text;
      if (++links > kMaxLinks || !safeToFollow(st, at.folderStat)) {
        at.outcome = Resolution::Unsafe;
        return at;
      }
      if (!readLink(entry.get(), text)) return at;
      if (text.front() == '/' && !openFolder(at, AT_FDCWD, "/")) return at;
      pushParts(todo, text);
      continue;
    }
    if (last) {
      at.name = part;
      at.entry = std::move(entry);
      at.entryStat = st;
      at.outcome = Resolution::Resolved;
      return at;
    }
    if (!S_ISDIR(st.st_mode)) return at;
    at.folder = std::move(entry);
    at.folderStat = st;
  }
  return at;  // "/" alone
}

}  // namespace brevant::platform
#endif

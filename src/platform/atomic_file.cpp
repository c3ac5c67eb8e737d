#include "platform/atomic_file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "platform/safe_path.h"
#endif

namespace brevant {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  // Attributes only, sharing everything: a reader is never disturbed.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION data{};
  const bool ok = GetFileInformationByHandle(h, &data) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  const auto join = [](DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; };
  FileStamp s;
  // The volume and the file's index: which file it is, as an inode says.
  s.device = data.dwVolumeSerialNumber;
  s.inode = join(data.nFileIndexHigh, data.nFileIndexLow);
  s.size = join(data.nFileSizeHigh, data.nFileSizeLow);
  s.modifiedNs = static_cast<long long>(join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime));
  s.changedNs = static_cast<long long>(join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime));
  return s;
}

bool touchFile(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const bool ok = SetFileTime(h, nullptr, nullptr, &now) != 0;
  CloseHandle(h);
  return ok;
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, bool durable) {
  const std::wstring& named = target.native();
  if (named.empty() || named.find(L'\0') != std::wstring::npos) return false;
  // One temporary per target: a second writer cannot delete or reuse it
  // while it is open without sharing, and a stale one is deleted here.
  const std::wstring tmp = (target.parent_path() / (L"." + target.filename().native() + L".brevant-tmp")).native();
  const DWORD attrs = GetFileAttributesW(named.c_str());
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  // A link is not followed here: whose it is cannot be told simply.
  constexpr DWORD kRefused = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (exists && (attrs & kRefused) != 0) return false;
  DeleteFileW(tmp.c_str());
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok =
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 && written == bytes.size();
  if (ok && durable) ok = FlushFileBuffers(h) != 0;
  ok = CloseHandle(h) != 0 && ok;
  // A rename over the target: the new file takes the folder's inherited
  // security, as the old one had. (ReplaceFileW would keep the old file's,
  // but leaves backup files behind while a reader holds the target.) It
  // fails while a reader holds the target without sharing delete, or when
  // the target is read-only: that write is skipped.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (ok && MoveFileExW(tmp.c_str(), named.c_str(), flags) != 0) return true;
  DeleteFileW(tmp.c_str());
  return false;
}

#else

namespace {

using platform::Resolution;
using platform::SafePath;
using platform::UniqueFd;

constexpr std::string_view kTempSuffix = ".brevant-tmp";

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The pid in a name ".NAME.PID-N.brevant-tmp" of one of our temporaries of
// `name`; 0 for any other name.
pid_t temporaryOwner(std::string_view entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (entry.size() <= prefix.size() + kTempSuffix.size() || entry.substr(0, prefix.size()) != prefix ||
      entry.substr(entry.size() - kTempSuffix.size()) != kTempSuffix)
    return 0;
  const std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - kTempSuffix.size());
  const auto dash = middle.find('-');
  if (dash == std::string_view::npos || !allDigits(middle.substr(0, dash)) || !allDigits(middle.substr(dash + 1)))
    return 0;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

// A folder known by itself, not by a name that may come to mean another.
std::string folderKey(const struct stat& dir) {
  return std::to_string(dir.st_dev) + ':' + std::to_string(dir.st_ino) + '/';
}

// Our temporaries now being written, so that the sweep of stale ones
// spares them; the sweep runs at the first write of each target.
class Temporaries {
 public:
  // The temporary's name in the folder `at` holds open.
  std::string begin(const SafePath& at) {
    std::lock_guard lock(mutex_);
    const std::string key = folderKey(at.folderStat);
    if (swept_.insert(key + at.name).second) sweep(at, key);
    std::string tmp =
        "." + at.name + "." + std::to_string(::getpid()) + "-" + std::to_string(++next_) + std::string(kTempSuffix);
    inFlight_.insert(key + tmp);
    return tmp;
  }
  void end(const SafePath& at, const std::string& tmp) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(folderKey(at.folderStat) + tmp);
  }

 private:
  // Removes what a killed process of ours left: files of our user whose
  // process is gone (or is this one, from an earlier life of its pid).
  void sweep(const SafePath& at, const std::string& key) {
    const int fd = ::openat(at.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return;
    }
    while (const dirent* e = ::readdir(dir)) {
      const pid_t pid = temporaryOwner(e->d_name, at.name);
      if (pid <= 0 || inFlight_.count(key + e->d_name) != 0) continue;
      if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid())
        ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
  }

  std::mutex mutex_;
  std::set<std::string> swept_;
  std::set<std::string> inFlight_;
  unsigned long next_ = 0;
};

Temporaries& temporaries() {
  static Temporaries* const all = new Temporaries;  // lives past exit, for late writers
  return *all;
}

// The old file's owner (where we may set it) and permissions on the new.
void keepOwnerAndMode(int fd, const struct stat& old) {
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  ::fchmod(fd, old.st_mode & 07777);
}

void syncFolder(const SafePath& at) {
  const int fd = ::openat(at.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file `path` names, its safe links followed; nullopt when there is
// none or a link is not safe.
std::optional<SafePath> existingFile(const std::filesystem::path& path) {
  SafePath at = platform::resolveSafely(path.native());
  if (at.outcome != Resolution::Resolved || !at.entryStat) return std::nullopt;
  return at;
}

}  // namespace

FileStamp stampOf(const struct ::stat& st) {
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

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  const auto at = existingFile(path);
  if (!at) return std::nullopt;
  return stampOf(*at->entryStat);
}

bool touchFile(const std::filesystem::path& path) {
  const auto at = existingFile(path);
  // Never through a link put there since: that would touch what it names.
  return at && ::utimensat(at->folder.get(), at->name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, bool durable) {
  const std::string& named = target.native();
  if (named.empty() || named.find('\0') != std::string::npos) return false;
  return replaceResolved(platform::resolveSafely(named), bytes, durable);
}

bool replaceResolved(const platform::SafePath& at, std::string_view bytes, bool durable) {
  if (at.outcome != Resolution::Resolved) return false;
  // Everything below is relative to the folder held open, so renaming a
  // folder on the way meanwhile cannot move the write elsewhere.
  const int dir = at.folder.get();
  const bool exists = at.entryStat.has_value();
  // Only a regular file is replaced; a target we may not write stays as it
  // is, as it would on Windows.
  if (exists && (!S_ISREG(at.entryStat->st_mode) || ::faccessat(dir, at.name.c_str(), W_OK, 0) != 0)) return false;

  const std::string tmp = temporaries().begin(at);
  // Never through a link planted under our temporary's name.
  const int fd =
      ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, exists ? 0600 : 0666);
  bool ok = fd >= 0;
  if (ok) {
    if (exists) keepOwnerAndMode(fd, *at.entryStat);
    ok = writeAll(fd, bytes);
    if (ok && durable) ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // A rename replaces the name itself: whatever took its place since the
    // check, a link included, is replaced, never written through.
    ok = ok && ::renameat(dir, tmp.c_str(), dir, at.name.c_str()) == 0;
    if (!ok) ::unlinkat(dir, tmp.c_str(), 0);
  }
  temporaries().end(at, tmp);
  if (ok && durable) syncFolder(at);
  return ok;
}

#endif

}  // namespace brevant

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
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brevant {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, bool durable) {
  const std::wstring tmp = target.native() + L".tmp";
  const DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES &&
      (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
            written == bytes.size();
  if (ok && durable) ok = FlushFileBuffers(h) != 0;
  ok = CloseHandle(h) != 0 && ok;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  // Fails while a reader holds the target without sharing delete: that
  // write is skipped.
  if (ok && MoveFileExW(tmp.c_str(), target.c_str(), flags) != 0) return true;
  DeleteFileW(tmp.c_str());
  return false;
}

#else

namespace {
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, bool durable) {
  // A target we may not write stays as it is, as it would on Windows.
  if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  const std::string tmp = target.native() + ".tmp";
  ::unlink(tmp.c_str());  // a leftover of a crash, or something planted there
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  if (ok && durable) ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), target.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

#endif

}  // namespace brevant

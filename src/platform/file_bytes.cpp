#include "platform/file_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <stdio.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace brevant::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// What readSome returns when it gives up without a failure of the file: a
// read that would wait, or a wait that a signal ended.
constexpr long long kGaveUp = -2;

// Calls readSome(buffer, n), which returns the bytes read, 0 at the end,
// -1 on a failure or kGaveUp, until the end.
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kWouldWait = "reading it would wait, or was interrupted";

// errno in the system's words.
std::string systemWords(int error) { return std::strerror(error); }

template <typename ReadSome>
FileRead readToEnd(std::string& bytes, std::size_t size, std::size_t limit, std::string& why, ReadSome readSome) {
  if (size > limit) {
    why = tooLargeText(limit);
    return FileRead::TooLarge;
  }
  bytes.reserve(size + kChunk);  // a file can grow while it is read
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    const long long got = readSome(bytes.data() + had, kChunk);
    bytes.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got == kGaveUp) {
      why = kWouldWait;
      return FileRead::CantOpen;
    }
    if (got < 0) {
      why = systemWords(errno);
      return FileRead::ReadError;
    }
    if (bytes.size() > limit) {
      why = tooLargeText(limit);
      return FileRead::TooLarge;
    }
    if (got == 0) return FileRead::Ok;
  }
}

#ifdef _WIN32

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

FileRead readOpened(const fs::path& file, std::string& bytes, std::size_t limit, Pipes pipes, std::string& why) {
  const std::unique_ptr<std::FILE, CloseFile> in(_wfopen(file.c_str(), L"rb"));
  if (!in) {
    why = systemWords(errno);
    return FileRead::CantOpen;
  }
  struct _stat64 st {};
  if (_fstat64(_fileno(in.get()), &st) != 0) {
    why = systemWords(errno);
    return FileRead::CantOpen;
  }
  const bool regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  if (!regular && !(pipes == Pipes::ReadToEnd && (st.st_mode & _S_IFMT) == _S_IFIFO)) {
    why = kNotRegular;
    return FileRead::CantOpen;
  }
  return readToEnd(bytes, regular ? static_cast<std::size_t>(st.st_size) : 0, limit, why,
                   [&](char* to, std::size_t n) -> long long {
                     const std::size_t got = std::fread(to, 1, n, in.get());
                     return std::ferror(in.get()) ? -1 : static_cast<long long>(got);
                   });
}

#else

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Until the pipe has data or its writer has gone. On Linux a named pipe
// that has had no writer yet does not count as gone. False when a handled
// signal ended the wait: that is a stop.
bool waitForData(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, -1) != 1) return false;
  return (p.revents & POLLNVAL) == 0;
}

FileRead readOpened(const fs::path& file, std::string& bytes, std::size_t limit, Pipes pipes, std::string& why) {
  // Opened without waiting, and left so: a pipe that took the file's place
  // since the check, or a proc file such as /proc/kmsg, would otherwise hold
  // the thread in open or read, where no stop reaches it.
  const Descriptor in(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) {
    why = systemWords(errno);
    return errno == ENOENT ? FileRead::Missing : FileRead::CantOpen;
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || st.st_size < 0) {
    why = systemWords(errno);
    return FileRead::CantOpen;
  }
  const bool regular = S_ISREG(st.st_mode);
  const bool pipe = !regular && pipes == Pipes::ReadToEnd && S_ISFIFO(st.st_mode);
  if (!regular && !pipe) {
    why = kNotRegular;
    return FileRead::CantOpen;
  }
  return readToEnd(bytes, regular ? static_cast<std::size_t>(st.st_size) : 0, limit, why,
                   [&](char* to, std::size_t n) -> long long {
                     for (;;) {
                       // A pipe's read of 0 is its end only once poll says so.
                       if (pipe && !waitForData(in.get())) return kGaveUp;
                       const ssize_t got = ::read(in.get(), to, n);
                       if (got >= 0) return got;
                       const bool wouldWait = errno == EAGAIN || errno == EWOULDBLOCK;
                       if (pipe && wouldWait) continue;  // another reader was first
                       return wouldWait || errno == EINTR ? kGaveUp : -1;
                     }
                   });
}

#endif

std::string missingWords(const fs::file_status& status, const std::error_code& ec) {
  if (fs::is_directory(status)) return systemWords(EISDIR);
  return ec ? ec.message() : systemWords(ENOENT);
}

FileRead readFile(const fs::path& file, std::string& bytes, std::size_t limit, Pipes pipes, std::string& why) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) {
    why = missingWords(status, ec);
    return FileRead::Missing;
  }
  // Not even opened: a device can act on being opened (a serial line, a tape).
  if (!fs::is_regular_file(status) && !(pipes == Pipes::ReadToEnd && fs::is_fifo(status))) {
    why = kNotRegular;
    return FileRead::CantOpen;
  }
  return readOpened(file, bytes, limit, pipes, why);
}

}  // namespace

bool fileExists(const fs::path& file) noexcept {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::string whyMissing(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return missingWords(status, ec);
}

std::string tooLargeText(std::size_t limit) { return "file too large (over " + std::to_string(limit >> 20) + " MiB)"; }

FileRead readWholeFile(const fs::path& file, std::string& bytes, std::size_t limit, Pipes pipes,
                       std::string* why) noexcept {
  std::string reason;
  FileRead result = FileRead::CantOpen;
  try {
    bytes.clear();
    result = readFile(file, bytes, limit, pipes, reason);
  } catch (const std::exception& e) {
    // No memory for the bytes, or a name the system cannot take.
    reason = e.what();
  }
  if (result != FileRead::Ok) bytes.clear();
  if (why != nullptr && result != FileRead::Ok) *why = std::move(reason);
  return result;
}

}  // namespace brevant::platform

/*
 * Answers the link's questions to the system through POSIX calls. The password file is opened
 * first and then judged through its descriptor, so the file that passes the checks is the very one
 * that is read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mqtt/system.h"

namespace brevant::mqtt {

std::string hostName() {
  char buf[256] = {};
  // The last byte stays zero, since a name cut short may come without a terminator.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::optional<std::string> readOwnerOnlyFile(const std::string& path, std::string* why) {
  const auto fail = [&](std::string text) -> std::optional<std::string> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  if (ok && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return fail("others than its owner may read or write it (chmod 600 it)");
  }
  if (ok && st.st_uid != ::geteuid() && st.st_uid != 0) {
    ::close(fd);
    return fail("owned by another user");
  }
  char buf[512];
  for (;;) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after each chunk, so at most 4608 bytes are held.
    if (text.size() > 4096) break;
  }
  // Saved because close() may change errno.
  const int err = errno;
  ::close(fd);
  if (!ok) return fail(std::strerror(err));
  if (why) why->clear();
  return text;
}

std::string tlsProblem(bool) { return {}; }

const char* systemCaFolder() { return "/etc/ssl/certs"; }

}  // namespace brevant::mqtt

/*
 * Finds a file's holder by walking /proc, where each process has a folder named by its pid with
 * its open descriptors as links under fd, and asks access() about permissions.
 */
#include "platform/file_access.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace brevant::platform {

std::string processHolding(const std::string& file) {
  struct stat held {};
  if (file.empty() || ::stat(file.c_str(), &held) != 0) return {};
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  std::string found;
  while (const dirent* p = ::readdir(proc)) {
    const std::string pid = p->d_name;
    // Only all-digit names are processes: "1234" passes, "self" and ".." are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    // The process may have ended since it was listed, or belong to another user.
    if (dir == nullptr) continue;
    while (const dirent* f = ::readdir(dir)) {
      // The very file, not a namesake in another user's or test's folder.
      struct stat open {};
      if (::stat((fds + "/" + f->d_name).c_str(), &open) != 0) continue;
      if (open.st_dev != held.st_dev || open.st_ino != held.st_ino) continue;
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string name;
      std::getline(comm, name);
      found = (name.empty() ? "a copy" : name) + " (pid " + pid + ")";
      break;
    }
    ::closedir(dir);
    // The first match ends the search; the calling process counts too if it has the file open.
    if (!found.empty()) break;
  }
  ::closedir(proc);
  return found;
}

// Both rights are needed: a file that can be read but not written gives true.
bool readWriteRefused(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) != 0; }

}  // namespace brevant::platform

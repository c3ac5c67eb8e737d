#pragma once
// A file rewritten again and again with mostly the same bytes (the input
// log file at every poll): replaced whole when they change (replaceFile),
// and otherwise only given a new modification time. Where the system lets
// us, the folder that the last replace reached by its safe walk is held, so
// that moving the time on walks nothing: a look that the path still names
// the very file we left there, the new time, and a look at the file again.

#include <filesystem>
#include <memory>
#include <string_view>

namespace brevant::platform {

class KeptFile {
 public:
  KeptFile();
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // replaceFile(path, bytes, false), in the held folder when `path` still
  // names the held file as we left it (no walk then). On success the new
  // file is held; on failure nothing is.
  bool replace(const std::filesystem::path& path, std::string_view bytes);

  // Moves the held file's modification time on to now and returns true,
  // when `path` is the path it was replaced under and still names that very
  // file as we left it (the same file, size and times: no one has replaced,
  // written or touched it since). Otherwise false, the file is let go and
  // its time is left alone.
  bool touch(const std::filesystem::path& path);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace brevant::platform

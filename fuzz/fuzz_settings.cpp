// Any bytes as the settings file lorimet.ini: no crash, no sanitizer
// report; the poll time read is one the window can take, and what was
// read is written and read back unchanged.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/settings.h"

namespace {

namespace fs = std::filesystem;

inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

// One folder per fuzzing process, on tmpfs where there is one, since the
// writer flushes to the disk.
struct Folders {
  Folders() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "lorimet-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    fs::create_directory(root / "read");
    fs::create_directory(root / "again");
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

const Folders& folders() {
  static const Folders f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path read = folders().root / "read", again = folders().root / "again";
  if (std::FILE* f = std::fopen((read / brevant::kSettingsFileName).c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const brevant::Settings s = brevant::iniReader(read);
  require(s._InputPollTime >= 100 && s._InputPollTime <= 999999);
  require(s._LogfilePath.find_first_of("\r\n") == std::string::npos);
  if (s == brevant::defaultSettings()) return 0;
  require(brevant::iniWriter(s, again));
  require(brevant::iniReader(again) == s);
  return 0;
}

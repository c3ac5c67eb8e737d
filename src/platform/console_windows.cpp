/*
 * Sets standard input to binary and the console's output page to UTF-8 through C runtime and Win32
 * calls, and scans the arguments for the help switch.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace brevant::platform {

namespace {

class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) {
    // GetConsoleOutputCP gives 0 on failure, as without a console; then nothing is set and nothing
    // put back.
    if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
};

}  // namespace

void readStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// Static, so a repeated call does not save UTF-8 as the page to restore.
void showUtf8OnConsole() { static Utf8Console console; }

bool asksHelpTheSystemWay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "/?") return true;
  }
  return false;
}

std::optional<std::filesystem::path> standardInputFile() { return std::nullopt; }

}  // namespace brevant::platform

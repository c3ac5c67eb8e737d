#pragma once
// What both tools' command lines have in common: --help and --version,
// the exit codes in the help, and a usage error as "NAME: what was wrong"
// with exit code 2.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

namespace brevant::tools {

// One exit code and what it means, for the help and the man page.
struct ExitStatus {
  std::string code;
  std::string meaning;
};

inline constexpr int kUsageError = 2;
inline constexpr int kWriteFailed = 1;

// A tool's whole command line: the parser and what the man page needs
// beside it. Each tool fills one in a single function, so the help, the
// man page and the parse can never disagree.
struct CommandLine {
  CommandLine(std::string name, std::string description);
  CommandLine(const CommandLine&) = delete;  // the help refers back to it
  CommandLine& operator=(const CommandLine&) = delete;
  CLI::App app;
  std::string name;
  std::string synopsis;  // the usage line's arguments, after the name
  std::vector<ExitStatus> exits;

  // Adds the exit codes to the help; call once every option is there.
  void finish();
};

// "brevant-run 0.1.0 (git 5530285-dirty)": the project's version, and the
// sources' git description where the build had one.
std::string versionText(const std::string& name);

// Flushes stdout; false, with "NAME: write error: why" on stderr, when
// anything written to it was lost.
bool standardOutputWritten(const std::string& name);

// A failure to start a thread (or another system resource) for a message:
// what failed, and, for a thread, the likely limit.
std::string systemFailureText(const std::system_error& e);

// Parses; nullopt to go on, else the exit code to end with: 0 after
// --help or --version (on stdout; 1 when it could not be written), 2 after a usage error (on stderr).
std::optional<int> parse(CommandLine& line, int argc, char** argv);

}  // namespace brevant::tools

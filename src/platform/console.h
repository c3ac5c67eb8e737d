#pragma once
// What a console program meets that differs by system: how standard input
// is read, which code page the console shows, how help is asked for.

#include <filesystem>
#include <optional>

namespace brevant::platform {

// Standard input byte for byte from here on: Windows would turn CR LF into
// LF. Elsewhere it is so already.
void readStandardInputAsBytes();

// The console shows our UTF-8 text (file names) as such, not in the OEM code
// page, and its own page comes back at exit, for the programs after us
// (Windows). A terminal elsewhere takes the bytes as they are.
void showUtf8OnConsole();

// "/?" among the arguments: how every Windows command is asked for its help,
// and no file can be named so there. Never elsewhere, where it is a path.
bool asksHelpTheSystemWay(int argc, char** argv);

// Standard input as a file the loader can open (/dev/stdin); none on
// Windows, which has no such name.
std::optional<std::filesystem::path> standardInputFile();

}  // namespace brevant::platform

#pragma once
// Text from a file as a terminal may show it: every control byte (a NUL
// too) written as a backslash and three octal digits, e.g. ESC as \033,
// so that nothing in a sequence file can cut a line or drive the terminal.

#include <string>
#include <string_view>

namespace brevant::timeline {

std::string terminalText(std::string_view text);

}  // namespace brevant::timeline

#pragma once
// Text from a file or a command line, made safe for a terminal: a line
// with an escape sequence in it must not move the cursor, retitle the
// window or answer back through the terminal.

#include <string>
#include <string_view>

namespace brevant::platform {

// Every control character (C0, DEL and, in UTF-8, C1) and every byte that
// is not part of valid UTF-8 as a three-digit octal escape, e.g. ESC as
// "\033"; all other text, non-ASCII letters too, as it is.
std::string shownOnTerminal(std::string_view text);

}  // namespace brevant::platform

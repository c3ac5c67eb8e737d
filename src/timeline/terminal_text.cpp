/*
 * Escapes control bytes one at a time and copies the rest, so UTF-8 text passes through unchanged.
 */
#include "timeline/terminal_text.h"

namespace brevant::timeline {

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      out += '\\';
      // Two bits, then three and three: 0x7f gives 1, 7, 7.
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brevant::timeline

/*
 * Matches the UTF-8 bytes of the non-ASCII white space by lead byte, giving the length of the
 * match or 0.
 */
#include "sequence/white_space.h"

namespace brevant::white_space {

std::size_t unicodeStartingAt(std::string_view s, std::size_t i) {
  const std::size_t left = s.size() - i;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  // endingAt may probe in mid-character: a continuation byte (0x80 to 0xBF) is below 0xC2 and
  // yields 0.
  if (c < 0xC2) return 0;
  if (c == 0xC2) return left >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  if (c == 0xE1) return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;  // U+1680
  if (c == 0xE3) return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;  // U+3000
  if (c != 0xE2) return 0;
  if (b(1) == 0x81) return b(2) == 0x9F ? 3 : 0;  // U+205F
  if (b(1) != 0x80) return 0;
  const unsigned char t = b(2);  // U+2000..200A, U+2028, U+2029, U+202F
  return (t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF ? 3 : 0;
}

}  // namespace brevant::white_space

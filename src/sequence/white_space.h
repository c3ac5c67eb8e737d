#pragma once
// White space in a sequence file: the ASCII blanks and controls 9 to 13 and
// the Unicode spaces and separators (no-break space, em space, ideographic
// space, ...), as people paste them into hand-written files. Text is UTF-8.

#include <cstddef>
#include <string_view>

namespace brevant::white_space {

// Past the ASCII: the Unicode spaces and separators.
inline std::size_t unicodeStartingAt(std::string_view s, std::size_t i) {
  const std::size_t left = s.size() - i;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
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

// Bytes of the white-space character that starts at s[i], 0 if none.
inline std::size_t startingAt(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 9 && c <= 13)) return 1;
  return c < 0x80 ? 0 : unicodeStartingAt(s, i);
}

// Bytes of the white-space character that ends just before s[end], 0 if none.
inline std::size_t endingAt(std::string_view s, std::size_t end) {
  const unsigned char last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) return startingAt(s, end - 1);
  if (end >= 2 && startingAt(s, end - 2) == 2) return 2;
  if (end >= 3 && startingAt(s, end - 3) == 3) return 3;
  return 0;
}

inline std::string_view trimFront(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = startingAt(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

inline std::string_view trimBack(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = endingAt(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

inline std::string_view trim(std::string_view s) { return trimBack(trimFront(s)); }

}  // namespace brevant::white_space

#pragma once
// White space in a sequence file: the ASCII blanks and controls 9 to 13 and
// the Unicode spaces and separators (no-break space, em space, ideographic
// space, ...), as people paste them into hand-written files. Text is UTF-8.

#include <cstddef>
#include <string_view>

namespace brevant::white_space {

// Past the ASCII: the Unicode spaces and separators. Out of line, so that
// the ASCII test below stays small enough to inline everywhere.
std::size_t unicodeStartingAt(std::string_view s, std::size_t i);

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

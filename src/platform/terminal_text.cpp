/*
 * Walks the input once, left to right, and copies printable ASCII and well-formed UTF-8 sequences
 * while writing everything else as octal. For a byte of 0x80 or above, the decoder's length
 * decides both what is copied and how far the walk moves on.
 */
#include "platform/terminal_text.h"

#include <cstdint>

namespace brevant::platform {

namespace {

// Three digits even for small values, so a digit that follows in the text cannot be taken for part
// of the escape: 0x9B gives \233, 0x07 gives \007.
void appendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0: no
// overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
  const auto at = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  std::size_t n;
  std::uint32_t min;
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so none of them
  // counts as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (at(i + k) & 0x3F);
  }
  // Catches what the lead byte alone lets through: E0 80 AF decodes to 0x2F, below the 0x800
  // minimum for three bytes.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string shownOnTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        appendOctal(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    std::uint32_t codePoint = 0;
    const std::size_t n = sequenceLength(text, i, codePoint);
    // C2 9B is valid UTF-8 but decodes to 0x9B, so it comes out as \302\233.
    if (n == 0 || codePoint < 0xA0) {
      // An invalid byte alone; a C1 control (a terminal may take U+009B for
      // CSI) byte by byte.
      for (std::size_t k = 0; k < (n == 0 ? 1 : n); ++k) appendOctal(out, static_cast<unsigned char>(text[i + k]));
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace brevant::platform

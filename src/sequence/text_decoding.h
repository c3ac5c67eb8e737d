#pragma once
// The one text layer of the files people write: a sequence file's or the
// settings file's bytes as UTF-8 text, and the split into lines. A
// byte-order mark says UTF-32 or UTF-16 (either byte order) or UTF-8 and is
// dropped; without one the bytes are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace brevant {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The text of a sequence file: anything that is not valid text becomes
// U+FFFD, which no time field or action accepts, so a bad byte fails only
// its own line. A view into bytes when they are valid UTF-8 already, else
// into storage.
std::string_view decodeSequenceText(std::string_view bytes, std::string& storage);

// The text of a file that is right only as a whole (the settings file):
// nullopt when UTF-16 or UTF-32 text is not valid. UTF-8 bytes are kept as
// they are, valid or not: a folder's name on Linux may be any bytes.
std::optional<std::string> decodeWholeText(std::string_view bytes);

// Calls onLine(number, line, comma) for every line, empty ones included,
// numbered from 1, with the offset of the line's first comma or npos; CR,
// LF and CR LF end a line, and the last line needs no end. One pass.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine onLine) {
  const char* p = text.data();
  const char* const end = p + text.size();
  int number = 0;
  while (p != end) {
    const char* q = p;
    const char* comma = nullptr;
    for (; q != end; ++q) {
      const char c = *q;
      if (c > ',') continue;  // nearly every byte: digits, letters, ':'
      if (c == '\n' || c == '\r') break;
      if (c == ',' && !comma) comma = q;
    }
    const std::size_t at = comma ? static_cast<std::size_t>(comma - p) : std::string_view::npos;
    onLine(++number, std::string_view(p, static_cast<std::size_t>(q - p)), at);
    if (q != end && *q == '\r' && q + 1 != end && q[1] == '\n') ++q;
    p = q == end ? end : q + 1;
  }
}

// The encoding that the bytes' mark names, and the mark's length.
TextEncoding detectEncoding(std::string_view bytes, std::size_t& markLength);

}  // namespace brevant

#pragma once
// A sequence file's bytes as UTF-8 text. A byte-order mark says UTF-32 or
// UTF-16 (either byte order) or UTF-8 and is dropped; without one the bytes
// are UTF-8. Anything that is not valid text becomes U+FFFD, which no time
// field or action accepts, so a bad byte fails only its own line.

#include <string>
#include <string_view>

namespace brevant {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The text; a view into bytes when they are valid UTF-8 already, else into
// storage.
std::string_view decodeSequenceText(std::string_view bytes, std::string& storage);

// The encoding that the bytes' mark names, and the mark's length.
TextEncoding detectEncoding(std::string_view bytes, std::size_t& markLength);

}  // namespace brevant

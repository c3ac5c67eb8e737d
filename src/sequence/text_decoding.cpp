/*
 * Turns a file's raw bytes into UTF-8 text in two ways. Both entry points let detectEncoding name
 * the encoding and the mark's length, cut the mark off and pass the rest to the matching decoder.
 * decodeSequenceText puts U+FFFD in place of bad input and carries on, while decodeWholeText drops
 * the whole text once a UTF-16 or UTF-32 decoder reports such a replacement, and copies UTF-8
 * unchecked.
 */
#include "sequence/text_decoding.h"

#include <cstdint>
#include <cstring>

namespace brevant {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Checks nothing itself: callers pass no surrogate and nothing above 0x10FFFF. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Bytes of the valid UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 if it is not one.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  const unsigned char c = byteAt(s, i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could lead only overlong forms and 80 to BF only continue a sequence, so they end in
  // the final else.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED and
    // values above U+10FFFF after F4.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Has to come before the reads below, which would otherwise run past the end on a sequence cut
  // short.
  if (s.size() - i < n) return 0;
  if (byteAt(s, i + 1) < lo || byteAt(s, i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((byteAt(s, i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// Length of the valid UTF-8 that starts s.
std::size_t validUtf8Prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {  // ASCII runs eight at a time
      std::uint64_t word;
      // Copied because the position need not be aligned for a 64-bit read. The mask tests the top
      // bit of each byte, so the machine's byte order does not matter.
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t n = utf8SequenceAt(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// The result points into s or into storage, so both must outlive it; storage is left untouched
// when s is valid.
std::string_view decodeUtf8(std::string_view s, std::string& storage) {
  std::size_t valid = validUtf8Prefix(s);
  if (valid == s.size()) return s;
  storage.clear();
  storage.reserve(s.size() + s.size() / 2);
  storage.append(s.substr(0, valid));
  std::size_t i = valid;
  while (i < s.size()) {
    const std::size_t n = utf8SequenceAt(s, i);
    if (n == 0) {
      appendUtf8(storage, kReplacement);
      // Steps over one byte only, so a good character right after a bad one survives: E2 82 41
      // gives two U+FFFD and then "A".
      ++i;
    } else {
      storage.append(s.substr(i, n));
      i += n;
    }
  }
  return storage;
}

std::string_view decodeUtf16(std::string_view s, bool bigEndian, std::string& storage, bool* replaced = nullptr) {
  const auto unit = [&](std::size_t i) -> char32_t {
    const unsigned a = byteAt(s, i), b = byteAt(s, i + 1);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  storage.clear();
  storage.reserve(s.size());
  std::size_t i = 0;
  for (; i + 1 < s.size(); i += 2) {
    const char32_t u = unit(i);
    // A high surrogate pairs only if a complete second unit follows, hence the i + 3 bound.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        appendUtf8(storage, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; continue then runs the loop's own step for the high half.
        i += 2;
        continue;
      }
    }
    // What gets here as a surrogate has no partner. Only this unit is replaced; the one after it
    // is decoded on its own.
    const bool bad = u >= 0xD800 && u <= 0xDFFF;
    if (bad && replaced != nullptr) *replaced = true;
    appendUtf8(storage, bad ? kReplacement : u);
  }
  if (i < s.size()) {  // an odd last byte
    if (replaced != nullptr) *replaced = true;
    appendUtf8(storage, kReplacement);
  }
  return storage;
}

std::string_view decodeUtf32(std::string_view s, bool bigEndian, std::string& storage, bool* replaced = nullptr) {
  storage.clear();
  storage.reserve(s.size() / 2);
  std::size_t i = 0;
  for (; i + 3 < s.size(); i += 4) {
    char32_t c = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // The most significant byte goes in first, so little-endian input is read from i + 3 down to
      // i.
      const std::size_t at = bigEndian ? i + k : i + 3 - k;
      c = c << 8 | byteAt(s, at);
    }
    const bool valid = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid && replaced != nullptr) *replaced = true;
    appendUtf8(storage, valid ? c : kReplacement);
  }
  // One to three bytes left over give a single replacement.
  if (i < s.size()) {
    if (replaced != nullptr) *replaced = true;
    appendUtf8(storage, kReplacement);
  }
  return storage;
}

// substr stops at the end of s, so text shorter than the mark simply compares unequal.
bool startsWith(std::string_view s, std::string_view mark) { return s.substr(0, mark.size()) == mark; }

}  // namespace

TextEncoding detectEncoding(std::string_view bytes, std::size_t& markLength) {
  using namespace std::string_view_literals;
  struct Mark {
    std::string_view bytes;
    TextEncoding encoding;
  };
  // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 LE one.
  static constexpr Mark kMarks[] = {
      {"\x00\x00\xFE\xFF"sv, TextEncoding::Utf32BE}, {"\xFF\xFE\x00\x00"sv, TextEncoding::Utf32LE},
      {"\xFE\xFF"sv, TextEncoding::Utf16BE},         {"\xFF\xFE"sv, TextEncoding::Utf16LE},
      {"\xEF\xBB\xBF"sv, TextEncoding::Utf8},
  };
  for (const Mark& m : kMarks) {
    if (startsWith(bytes, m.bytes)) {
      markLength = m.bytes.size();
      return m.encoding;
    }
  }
  markLength = 0;
  return TextEncoding::Utf8;
}

std::string_view decodeSequenceText(std::string_view bytes, std::string& storage) {
  std::size_t mark = 0;
  const TextEncoding encoding = detectEncoding(bytes, mark);
  const std::string_view body = bytes.substr(mark);
  switch (encoding) {
    case TextEncoding::Utf16LE:
      return decodeUtf16(body, false, storage);
    case TextEncoding::Utf16BE:
      return decodeUtf16(body, true, storage);
    case TextEncoding::Utf32LE:
      return decodeUtf32(body, false, storage);
    case TextEncoding::Utf32BE:
      return decodeUtf32(body, true, storage);
    case TextEncoding::Utf8:
      break;
  }
  return decodeUtf8(body, storage);
}

// The decoders write into text and their returned views are ignored, so the result owns its
// characters and does not depend on bytes.
std::optional<std::string> decodeWholeText(std::string_view bytes) {
  std::size_t mark = 0;
  const TextEncoding encoding = detectEncoding(bytes, mark);
  const std::string_view body = bytes.substr(mark);
  std::string text;
  bool replaced = false;
  switch (encoding) {
    case TextEncoding::Utf16LE:
      decodeUtf16(body, false, text, &replaced);
      break;
    case TextEncoding::Utf16BE:
      decodeUtf16(body, true, text, &replaced);
      break;
    case TextEncoding::Utf32LE:
      decodeUtf32(body, false, text, &replaced);
      break;
    case TextEncoding::Utf32BE:
      decodeUtf32(body, true, text, &replaced);
      break;
    case TextEncoding::Utf8:
      text = body;
      break;
  }
  if (replaced) return std::nullopt;
  return text;
}

}  // namespace brevant

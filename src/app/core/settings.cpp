#include "app/core/settings.h"

#include <climits>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/atomic_file.h"
#include "sequence/file_bytes.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace brevant {

namespace {

constexpr std::int32_t kMinPollTime = 100;
constexpr std::int32_t kMaxPollTime = 999999;

// Two short lines; anything bigger is not ours (a log, a disk image, a
// link to /dev/zero) and is not read to its end.
constexpr std::size_t kSettingsFileLimit = 4096;

// The longest path the platform opens: a longer folder cannot name one.
#ifdef _WIN32
constexpr std::size_t kMaxFolderLength = 32767;
#elif defined(PATH_MAX)
constexpr std::size_t kMaxFolderLength = PATH_MAX;
#else
constexpr std::size_t kMaxFolderLength = 4096;
#endif

std::filesystem::path settingsPath(const std::filesystem::path& dir) {
  return dir.empty() ? std::filesystem::path(kSettingsFileName) : dir / kSettingsFileName;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Code units of `width` bytes, either byte order, to UTF-8; nullopt when the
// text is cut off or not valid in that encoding.
std::optional<std::string> wideToUtf8(std::string_view b, std::size_t width, bool bigEndian) {
  if (b.size() % width != 0) return std::nullopt;
  const auto unit = [&](std::size_t at) {
    char32_t u = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const auto byte = static_cast<unsigned char>(b[at + (bigEndian ? k : width - 1 - k)]);
      u = (u << 8) | byte;
    }
    return u;
  };
  std::string out;
  for (std::size_t at = 0; at < b.size(); at += width) {
    char32_t c = unit(at);
    if (width == 2 && c >= 0xD800 && c <= 0xDBFF) {
      at += width;
      if (at >= b.size()) return std::nullopt;
      const char32_t low = unit(at);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      return std::nullopt;
    }
    appendUtf8(out, c);
  }
  return out;
}

// The text behind a byte-order mark, as UTF-8; no mark means UTF-8.
std::optional<std::string> decode(std::string_view b) {
  const auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return std::string(b.substr(3));
  if (starts("\xFF\xFE\0\0"sv)) return wideToUtf8(b.substr(4), 4, false);
  if (starts("\0\0\xFE\xFF"sv)) return wideToUtf8(b.substr(4), 4, true);
  if (starts("\xFF\xFE"sv)) return wideToUtf8(b.substr(2), 2, false);
  if (starts("\xFE\xFF"sv)) return wideToUtf8(b.substr(2), 2, true);
  return std::string(b);
}

// A line ends at CR, LF or CR LF. Empty when there is none left.
std::optional<std::string_view> nextLine(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const auto end = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
  } else {
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return line;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// White space around, one leading sign, decimal digits; nothing else.
std::optional<std::int32_t> parseInt32(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

}  // namespace

bool usableLogFolder(std::string_view folder) {
  if (folder.size() > kMaxFolderLength) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const auto c = static_cast<unsigned char>(folder[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F, the other control characters, as UTF-8.
    if (c == 0xC2 && i + 1 < folder.size() && static_cast<unsigned char>(folder[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(folder[i + 1]) >= 0x80)
      return false;
  }
  return true;
}

std::string defaultLogfilePath() {
#ifdef _WIN32
  return "C:\\";
#else
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
#endif
}

Settings defaultSettings() { return {kDefaultInputPollTime, defaultLogfilePath()}; }

Settings iniReader(const std::filesystem::path& dir) {
  try {
    std::string bytes;
    if (readWholeFile(settingsPath(dir), bytes, kSettingsFileLimit) != FileRead::Ok)
      return defaultSettings();
    const auto text = decode(bytes);
    if (!text || text->empty()) return defaultSettings();
    std::string_view rest = *text;
    const auto line1 = nextLine(rest);
    const auto poll = parseInt32(*line1);
    if (!poll || *poll < kMinPollTime || *poll > kMaxPollTime) return defaultSettings();
    const auto line2 = nextLine(rest);
    if (line2 && !usableLogFolder(*line2)) return defaultSettings();
    return {*poll, line2 ? std::string(*line2) : std::string()};
  } catch (const std::exception&) {
    return defaultSettings();
  }
}

bool iniWriter(const Settings& settings, const std::filesystem::path& dir) {
  // Saved, such a folder would come back as the defaults, or split over
  // two lines.
  if (!usableLogFolder(settings._LogfilePath)) return false;
  try {
    const std::string text =
        std::to_string(settings._InputPollTime) + "\r\n" + settings._LogfilePath + "\r\n";
    return replaceFile(settingsPath(dir), text, true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace brevant

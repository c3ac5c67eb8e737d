#include "app/core/settings.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "inputs/poller.h"  // the poll limits
#include "platform/atomic_file.h"
#include "platform/file_bytes.h"
#include "platform/trusted_file.h"
#include "sequence/text_decoding.h"

namespace brevant {

namespace {

// Two short lines; anything bigger is not ours (a log, a disk image, a
// link to /dev/zero) and is not read to its end.
constexpr std::size_t kSettingsFileLimit = 4096;

std::filesystem::path settingsPath(const std::filesystem::path& dir) {
  return dir.empty() ? std::filesystem::path(kSettingsFileName) : dir / kSettingsFileName;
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

// Root takes only a file that no one but root can have written: the
// folder line chooses where root writes.
platform::FileRead readSettingsFile(const std::filesystem::path& file, std::string& bytes, std::string& distrust) {
  return platform::readTrustedFile(file, bytes, kSettingsFileLimit, distrust);
}

}  // namespace

bool usableLogFolder(std::string_view folder) {
  // The longest path the platform opens: a longer folder cannot name one.
  if (folder.size() > platform::longestPath()) return false;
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

std::string defaultLogfilePath() { return platform::defaultFolder(); }

Settings defaultSettings() { return {kDefaultInputPollTime, defaultLogfilePath()}; }

Settings iniReader(const std::filesystem::path& dir, std::string* refused) {
  try {
    std::string bytes, distrust;
    const std::filesystem::path file = settingsPath(dir);
    const platform::FileRead read = readSettingsFile(file, bytes, distrust);
    if (!distrust.empty() && refused != nullptr) *refused = file.string() + ": " + distrust + ", so the defaults apply";
    if (read != platform::FileRead::Ok) return defaultSettings();
    const auto text = decodeWholeText(bytes);
    if (!text || text->empty()) return defaultSettings();
    std::optional<std::string_view> line1, line2;
    forEachLine(*text, [&](int number, std::string_view line, std::size_t) {
      if (number == 1) line1 = line;
      if (number == 2) line2 = line;
    });
    const auto poll = parseInt32(*line1);
    if (!poll || *poll < kMinPollTime || *poll > kMaxPollTime) return defaultSettings();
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
    const std::string text = std::to_string(settings._InputPollTime) + "\r\n" + settings._LogfilePath + "\r\n";
    return replaceFile(settingsPath(dir), text, true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace brevant

#include "timeline/duration_text.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace brevant::timeline {

namespace {

using platform::Ticks;

// Far beyond any use, and far from the end of the tick count.
constexpr Ticks kLongest = std::chrono::hours(24 * 400);

// Decimal digits only, at most nine of them, so nothing overflows.
std::optional<std::int64_t> number(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// H:MM or H:MM:SS with minutes and seconds below 60; any hours.
std::optional<Ticks> clockForm(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(':', first + 1);
  const auto h = number(text.substr(0, first));
  const std::string_view minutes =
      text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  const std::string_view seconds = second == std::string_view::npos ? "00" : text.substr(second + 1);
  if (minutes.size() != 2 || seconds.size() != 2) return std::nullopt;
  const auto m = number(minutes);
  const auto s = number(seconds);
  if (!h || !m || !s || *h > 24 * 400 || *m >= 60 || *s >= 60) return std::nullopt;
  return std::chrono::hours(*h) + std::chrono::minutes(*m) + std::chrono::seconds(*s);
}

}  // namespace

std::optional<Ticks> parseTimeOfDayArg(std::string_view text) {
  // A fraction of a second starts the run part-way into its first second,
  // as a run started by hand does.
  Ticks fraction{0};
  if (const auto dot = text.find('.'); dot != std::string_view::npos) {
    const std::string_view digits = text.substr(dot + 1);
    const auto f = digits.size() <= 7 ? number(digits) : std::nullopt;
    if (!f || std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(dot), ':') != 2) return std::nullopt;
    std::int64_t units = *f;
    for (std::size_t i = digits.size(); i < 7; ++i) units *= 10;
    fraction = Ticks(units);
    text = text.substr(0, dot);
  }
  const auto t = clockForm(text);
  if (!t || *t >= platform::kDay) return std::nullopt;
  return *t + fraction;
}

std::optional<Ticks> parseDurationArg(std::string_view text) {
  std::optional<Ticks> t = clockForm(text);
  if (!t && !text.empty()) {
    std::int64_t unit = 1;
    switch (text.back()) {
      case 's':
        unit = 1;
        break;
      case 'm':
        unit = 60;
        break;
      case 'h':
        unit = 3600;
        break;
      case 'd':
        unit = 86400;
        break;
      default:
        unit = 0;
        break;  // a bare number
    }
    if (unit != 0) text.remove_suffix(1);
    if (const auto n = number(text)) {
      // Compared in seconds: in ticks a count of days this long overflows.
      const std::chrono::seconds whole(*n * (unit != 0 ? unit : 1));
      if (whole > std::chrono::duration_cast<std::chrono::seconds>(kLongest)) return std::nullopt;
      t = whole;
    }
  }
  if (!t || *t <= Ticks::zero() || *t > kLongest) return std::nullopt;
  return t;
}

}  // namespace brevant::timeline

#pragma once
// What the status line shows, and the named colours of the status line
// and the indicators.

#include <cstdint>
#include <string>

namespace brevant {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

namespace colours {
constexpr Colour Red{255, 0, 0};
constexpr Colour White{255, 255, 255};
constexpr Colour Black{0, 0, 0};
constexpr Colour Yellow{255, 255, 0};
constexpr Colour DarkBlue{0, 0, 139};
constexpr Colour Lime{0, 255, 0};
constexpr Colour LimeGreen{50, 205, 50};
constexpr Colour LightGreen{144, 238, 144};
}  // namespace colours

// What the status line shows: text, background, text colour.
struct Status {
  std::string text;
  Colour back;
  Colour fore;
  friend bool operator==(const Status&, const Status&) = default;
};

}  // namespace brevant

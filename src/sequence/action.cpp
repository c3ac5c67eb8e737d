/*
 * Turns the text of one action into an Action, or nullopt when any part of it does not fit.
 * matchAction picks a pattern by the first letter, and that pattern walks a fresh Matcher over the
 * text: keyword, output number, then a comma before each time, ending exactly at the end of the
 * text. actionText must come first, since matchAction skips no white space at either end.
 */
#include "sequence/action.h"

#include "sequence/step_table.h"
#include "sequence/white_space.h"

namespace brevant {

namespace {

constexpr std::int32_t kShortestTime = 100;

// A cursor over the text: a part that matches moves i_ past itself. comma() may have skipped white
// space before it fails, so a failed match is given up, not resumed.
class Matcher {
 public:
  explicit Matcher(std::string_view s) : s_(s) {}

  bool atEnd() const { return i_ == s_.size(); }

  bool keyword(std::string_view upper) {
    // Keeps s_[i_ + k] below inside the text.
    if (s_.size() - i_ < upper.size()) return false;
    for (std::size_t k = 0; k < upper.size(); ++k) {
      char c = s_[i_ + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != upper[k]) return false;
    }
    i_ += upper.size();
    return true;
  }

  std::optional<std::int32_t> outputNumber() {
    // Takes one digit only: of "ON12" the 2 is left over, and the caller's atEnd() test rejects
    // it.
    if (atEnd() || s_[i_] < '1' || s_[i_] > '8') return std::nullopt;
    return s_[i_++] - '0';
  }

  // \s*,\s*
  bool comma() {
    skipWhiteSpace();
    if (atEnd() || s_[i_] != ',') return false;
    ++i_;
    skipWhiteSpace();
    return true;
  }

  // \d{1,5}, raised to the shortest time. More digits cannot be followed
  // by anything the patterns accept, so reading them all is the same.
  std::optional<std::int32_t> time() {
    std::size_t n = 0;
    std::int32_t value = 0;
    while (i_ + n < s_.size() && s_[i_ + n] >= '0' && s_[i_ + n] <= '9') {
      // Digits past the fifth are only counted, so value stays at most 99999 and cannot overflow.
      if (n < 5) value = value * 10 + (s_[i_ + n] - '0');
      ++n;
    }
    if (n == 0 || n > 5) return std::nullopt;
    i_ += n;
    return value < kShortestTime ? kShortestTime : value;
  }

 private:
  void skipWhiteSpace() {
    while (!atEnd()) {
      const std::size_t n = white_space::startingAt(s_, i_);
      if (n == 0) break;
      i_ += n;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::optional<Action> matchSteady(std::string_view text, std::string_view keyword, Funct funct) {
  Matcher m(text);
  if (!m.keyword(keyword)) return std::nullopt;
  const auto bit = m.outputNumber();
  if (!bit || !m.atEnd()) return std::nullopt;
  return Action{funct, *bit, 0, 0};
}

// "bl2,50,700" gives output 2, on 100 (raised from 50) and off 700.
std::optional<Action> matchBlink(std::string_view text) {
  Matcher m(text);
  if (!m.keyword("BL")) return std::nullopt;
  const auto bit = m.outputNumber();
  if (!bit || !m.comma()) return std::nullopt;
  const auto on = m.time();
  if (!on || !m.comma()) return std::nullopt;
  const auto off = m.time();
  if (!off || !m.atEnd()) return std::nullopt;
  return Action{kBlink, *bit, *on, *off};
}

std::optional<Action> matchPulse(std::string_view text) {
  Matcher m(text);
  if (!m.keyword("PU")) return std::nullopt;
  const auto bit = m.outputNumber();
  if (!bit || !m.comma()) return std::nullopt;
  const auto length = m.time();
  if (!length || !m.atEnd()) return std::nullopt;
  return Action{kPulse, *bit, *length, 0};
}

}  // namespace

std::optional<Action> matchAction(std::string_view text) {
  // The first letter tells the patterns apart, save ON and OFF.
  switch (text.empty() ? '\0' : text.front()) {
    case 'O':
    case 'o':
      // "OFF3" fails here at its second letter and is then tried as OFF; no text fits both.
      if (auto a = matchSteady(text, "ON", kOn)) return a;
      return matchSteady(text, "OFF", kOff);
    case 'B':
    case 'b':
      return matchBlink(text);
    case 'P':
    case 'p':
      return matchPulse(text);
    default:
      return std::nullopt;
  }
}

std::string_view actionText(std::string_view afterFirstComma) {
  // ",,ON1" loses one comma per round and ends as "ON1"; commas alone leave an empty text, which
  // matchAction refuses.
  std::string_view rest = white_space::trim(afterFirstComma);
  while (!rest.empty() && rest.front() == ',') rest = white_space::trim(rest.substr(1));
  return rest;
}

}  // namespace brevant

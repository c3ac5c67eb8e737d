/*
 * Reads a time of day from a text field and formats one back. parseTimeField trims the field and
 * sends a Cursor over it from left to right: first an optional date, tried in ISO form and then in
 * the locale's, then scanTime, which must reach the end of the field. The scanners share that
 * Cursor, and a date scanner that finds no date puts the position back for the next one. A date is
 * checked for validity but adds nothing to the result.
 */
#include "sequence/time_field.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "sequence/case_fold.h"
#include "sequence/white_space.h"

namespace brevant {

namespace {

using platform::Ticks;

constexpr std::int64_t kTicksPerSecond = 10'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size()) {
    const std::size_t n = white_space::startingAt(s, i);
    if (n == 0) break;
    i += n;
  }
}

// A read position in a text it does not own. The readers that can fail leave the position where it
// was, so a caller may try something else at the same place.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool atEnd() const { return i_ == s_.size(); }
  bool atDigit() const { return !atEnd() && isDigit(s_[i_]); }
  std::size_t pos() const { return i_; }
  void reset(std::size_t pos) { i_ = pos; }

  bool take(char c) {
    if (atEnd() || s_[i_] != c) return false;
    ++i_;
    return true;
  }

  // All the digits here, if there are minDigits to maxDigits of them.
  std::optional<int> number(int minDigits, int maxDigits, int* digits = nullptr) {
    std::size_t n = 0;
    while (i_ + n < s_.size() && isDigit(s_[i_ + n])) ++n;
    // The whole run of digits is counted before the check, so "123" is refused where two digits
    // are allowed, not read as 12 with a 3 left over.
    if (n < static_cast<std::size_t>(minDigits) || n > static_cast<std::size_t>(maxDigits)) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < n; ++k) value = value * 10 + (s_[i_ + k] - '0');
    i_ += n;
    if (digits) *digits = static_cast<int>(n);
    return value;
  }

  // True when at least one white-space character was skipped.
  bool skipWhiteSpace() {
    const std::size_t start = i_;
    skipBlanks(s_, i_);
    return i_ != start;
  }

  // A fraction of a second in ticks: every digit here, at least one, of
  // which those finer than 100 ns are dropped, never rounded up.
  std::optional<std::int64_t> fraction() {
    if (!atDigit()) return std::nullopt;
    std::int64_t ticks = 0;
    // After seven digits scale is 0, so further digits are consumed but add nothing: "5" gives
    // 5,000,000 ticks and "12345678" gives 1,234,567.
    for (std::int64_t scale = kTicksPerSecond / 10; atDigit(); ++i_, scale /= 10) ticks += (s_[i_] - '0') * scale;
    return ticks;
  }

  // Bytes of a word of the locale here, 0 if it is not here. Case does not
  // count, and a run of blanks stands for any other run: "p. m." is typed
  // with an ordinary space where the locale spells a no-break one.
  std::size_t wordLength(std::string_view word) const {
    // An empty word leaves i at i_ and returns 0, so a locale without a designator never matches
    // one.
    std::size_t i = i_, k = 0;
    while (k < word.size()) {
      if (const std::size_t blank = white_space::startingAt(word, k); blank != 0) {
        if (i == s_.size() || white_space::startingAt(s_, i) == 0) return 0;
        k += blank;
        skipBlanks(word, k);
        skipBlanks(s_, i);
        continue;
      }
      if (i == s_.size()) return 0;
      // The two lengths are kept apart, so letters that match may take different numbers of bytes
      // in the field and in the word.
      std::size_t typed = 0, spelt = 0;
      if (case_fold::foldedAt(s_, i, typed) != case_fold::foldedAt(word, k, spelt)) return 0;
      i += typed;
      k += spelt;
    }
    return i - i_;
  }

  void advance(std::size_t bytes) { i_ += bytes; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

enum class Designator { None, Am, Pm };

// Moves the cursor only on a match. On a tie AM is taken.
Designator takeDesignator(Cursor& c, const LocaleForms& locale) {
  // The longer match wins, in case one designator begins with the other.
  const std::size_t am = c.wordLength(locale.am);
  const std::size_t pm = c.wordLength(locale.pm);
  if (am == 0 && pm == 0) return Designator::None;
  c.advance(am >= pm ? am : pm);
  return am >= pm ? Designator::Am : Designator::Pm;
}

// What a date at the start of the field turned out to be.
enum class DateScan { NoDate, Valid, Invalid };

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is checked before it indexes kDays. 2000-02-29 passes and 1900-02-29 does not.
bool isValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  return day <= days;
}

// Four digits, then month and day, make it an ISO date even if no such day exists: 2007-13-01 is
// Invalid, and the caller fails without trying the locale's form.
DateScan scanIsoDate(Cursor& c) {
  const std::size_t start = c.pos();
  const auto year = c.number(4, 4);
  std::optional<int> month, day;
  if (year && c.take('-')) month = c.number(1, 2);
  if (month && c.take('-')) day = c.number(1, 2);
  if (!day) {
    c.reset(start);
    return DateScan::NoDate;
  }
  return isValidDate(*year, *month, *day) ? DateScan::Valid : DateScan::Invalid;
}

// A colon would let a time pass for a date, a digit would be swallowed by the number before it,
// and a blank would blur with the blanks allowed after a separator.
bool usableSeparator(char sep) {
  return sep != ':' && !isDigit(sep) && sep != '\0' && white_space::startingAt({&sep, 1}, 0) == 0;
}

DateScan scanLocaleDate(Cursor& c, const LocaleForms& locale) {
  const char sep = locale.dateSeparator;
  if (!usableSeparator(sep)) return DateScan::NoDate;
  using Order = LocaleForms::DateOrder;
  enum Part { Year, Month, Day };
  // Month, day, year stands unless the locale says YMD or DMY. The parts also index value, so each
  // number is stored by meaning, whatever the typed order.
  Part parts[3] = {Month, Day, Year};
  if (locale.dateOrder == Order::YMD) parts[0] = Year, parts[1] = Month, parts[2] = Day;
  if (locale.dateOrder == Order::DMY) parts[0] = Day, parts[1] = Month, parts[2] = Year;

  const std::size_t start = c.pos();
  int value[3] = {0, 0, 0};
  int yearDigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (!c.take(sep)) {
        c.reset(start);
        return DateScan::NoDate;
      }
      c.skipWhiteSpace();  // "2007. 12. 24."
    }
    const auto n = parts[k] == Year ? c.number(1, 4, &yearDigits) : c.number(1, 2);
    if (!n) {
      c.reset(start);
      return DateScan::NoDate;
    }
    value[parts[k]] = *n;
  }
  // Lets a date end in its separator, as in "24.12.2007.".
  if (sep == '.') c.take('.');
  int year = value[Year];
  // One or two digits get a century: 49 becomes 2049 and 50 becomes 1950. Three or four digits
  // stay as typed.
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  return isValidDate(year, value[Month], value[Day]) ? DateScan::Valid : DateScan::Invalid;
}

TimeFieldResult fail(TimeFieldError e) { return {Ticks{0}, e}; }

// The time of day from here to the end of the field.
TimeFieldResult scanTime(Cursor& c, const LocaleForms& locale) {
  Designator designator = Designator::None;
  if (!c.atDigit()) {
    designator = takeDesignator(c, locale);
    if (designator != Designator::None) c.skipWhiteSpace();
  }

  const auto hour = c.number(1, 2);
  if (!hour) return fail(TimeFieldError::NotATime);
  std::optional<int> minute, second;
  std::int64_t fraction = 0;
  if (c.take(':')) {
    minute = c.number(1, 2);
    if (!minute) return fail(TimeFieldError::NotATime);
    if (c.take(':')) {
      second = c.number(1, 2);
      if (!second) return fail(TimeFieldError::NotATime);
      if (c.take('.')) {
        const auto f = c.fraction();
        if (!f) return fail(TimeFieldError::NotATime);
        fraction = *f;
      }
    }
  }
  c.skipWhiteSpace();
  // Looked for here only if none came first, so in "AM 8:00 PM" the PM is left over and the field
  // fails below.
  if (designator == Designator::None && !c.atEnd()) {
    designator = takeDesignator(c, locale);
    c.skipWhiteSpace();
  }
  if (!c.atEnd()) return fail(TimeFieldError::NotATime);
  // A bare hour is a time only with AM or PM.
  if (!minute && designator == Designator::None) return fail(TimeFieldError::NotATime);

  int h = *hour;
  // The range checks come after the form checks, so malformed text gives NotATime even when its
  // hour is also too large.
  if (h > (designator == Designator::None ? 23 : 12)) return fail(TimeFieldError::HourRange);
  if (minute.value_or(0) > 59) return fail(TimeFieldError::MinuteRange);
  if (second.value_or(0) > 59) return fail(TimeFieldError::SecondRange);
  // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Hour 0 is accepted with a designator, so
  // 0:30 PM is 12:30.
  if (designator == Designator::Am && h == 12) h = 0;
  if (designator == Designator::Pm && h < 12) h += 12;

  // 8:30 gives 30,600 seconds, which is 306,000,000,000 ticks; the 64-bit type is needed for that
  // product.
  const std::int64_t seconds = h * 3600 + minute.value_or(0) * 60 + second.value_or(0);
  return {Ticks{seconds * kTicksPerSecond + fraction}, TimeFieldError::None};
}

}  // namespace

TimeFieldResult parseTimeField(std::string_view field, const LocaleForms& locale) {
  const std::string_view text = white_space::trim(field);
  if (text.empty()) return fail(TimeFieldError::Empty);
  Cursor c(text);
  // "8:" or "18:" cannot begin a date: no date separator is ':'.
  const bool timeFirst =
      isDigit(text[0]) && text.size() >= 3 && (text[1] == ':' || (isDigit(text[1]) && text[2] == ':'));
  if (timeFirst) return scanTime(c, locale);

  DateScan date = scanIsoDate(c);
  const bool iso = date != DateScan::NoDate;
  if (!iso) date = scanLocaleDate(c, locale);
  if (date == DateScan::Invalid) return fail(TimeFieldError::NotATime);
  if (date == DateScan::Valid) {
    if (c.atEnd()) return {Ticks{0}, TimeFieldError::None};
    // Something must part the date from the time. T serves only after an ISO date, and only when
    // no blank was skipped.
    const bool apart = c.skipWhiteSpace() || (iso && (c.take('T') || c.take('t')));
    if (!apart) return fail(TimeFieldError::NotATime);
  }
  return scanTime(c, locale);
}

std::string formatTimeOfDay(platform::Ticks t) {
  std::int64_t ticks = t.count();
  const bool negative = ticks < 0;
  if (negative) ticks = -ticks;
  const std::int64_t fraction = ticks % kTicksPerSecond;
  const std::int64_t seconds = ticks / kTicksPerSecond;
  char text[48];
  int n = std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", negative ? "-" : "",
                        static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                        static_cast<long long>(seconds % 60));
  const auto used = static_cast<std::size_t>(n);  // 16 at most: every Ticks fits
  // Padded to seven places because the fraction counts ticks: 5 must print as .0000005, not .5.
  if (fraction != 0) n += std::snprintf(text + used, sizeof text - used, ".%07lld", static_cast<long long>(fraction));
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace brevant

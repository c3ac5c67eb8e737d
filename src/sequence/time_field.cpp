#include "sequence/time_field.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "sequence/white_space.h"

namespace brevant {

namespace {

using platform::Ticks;

constexpr std::int64_t kTicksPerSecond = 10'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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
    if (n < static_cast<std::size_t>(minDigits) || n > static_cast<std::size_t>(maxDigits))
      return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < n; ++k) value = value * 10 + (s_[i_ + k] - '0');
    i_ += n;
    if (digits) *digits = static_cast<int>(n);
    return value;
  }

  // True when at least one white-space character was skipped.
  bool skipWhiteSpace() {
    const std::size_t start = i_;
    while (!atEnd()) {
      const std::size_t n = white_space::startingAt(s_, i_);
      if (n == 0) break;
      i_ += n;
    }
    return i_ != start;
  }

  // A word of the locale, ignoring ASCII case.
  bool takeWord(std::string_view word) {
    if (word.empty() || s_.size() - i_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (asciiUpper(s_[i_ + k]) != asciiUpper(word[k])) return false;
    i_ += word.size();
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

enum class Designator { None, Am, Pm };

Designator takeDesignator(Cursor& c, const LocaleForms& locale) {
  // The longer first, in case one designator begins with the other.
  const bool amFirst = locale.am.size() >= locale.pm.size();
  const std::string& first = amFirst ? locale.am : locale.pm;
  const std::string& second = amFirst ? locale.pm : locale.am;
  if (c.takeWord(first)) return amFirst ? Designator::Am : Designator::Pm;
  if (c.takeWord(second)) return amFirst ? Designator::Pm : Designator::Am;
  return Designator::None;
}

// What a date at the start of the field turned out to be.
enum class DateScan { NoDate, Valid, Invalid };

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool isValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  return day <= days;
}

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

bool usableSeparator(char sep) {
  return sep != ':' && !isDigit(sep) && sep != '\0' && white_space::startingAt({&sep, 1}, 0) == 0;
}

DateScan scanLocaleDate(Cursor& c, const LocaleForms& locale) {
  const char sep = locale.dateSeparator;
  if (!usableSeparator(sep)) return DateScan::NoDate;
  using Order = LocaleForms::DateOrder;
  enum Part { Year, Month, Day };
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
  if (sep == '.') c.take('.');
  int year = value[Year];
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
        int digits = 0;
        const auto f = c.number(1, 7, &digits);
        if (!f) return fail(TimeFieldError::NotATime);
        fraction = *f;
        for (int k = digits; k < 7; ++k) fraction *= 10;
      }
    }
  }
  c.skipWhiteSpace();
  if (designator == Designator::None && !c.atEnd()) {
    designator = takeDesignator(c, locale);
    c.skipWhiteSpace();
  }
  if (!c.atEnd()) return fail(TimeFieldError::NotATime);
  // A bare hour is a time only with AM or PM.
  if (!minute && designator == Designator::None) return fail(TimeFieldError::NotATime);

  int h = *hour;
  if (h > (designator == Designator::None ? 23 : 12)) return fail(TimeFieldError::HourRange);
  if (minute.value_or(0) > 59) return fail(TimeFieldError::MinuteRange);
  if (second.value_or(0) > 59) return fail(TimeFieldError::SecondRange);
  if (designator == Designator::Am && h == 12) h = 0;
  if (designator == Designator::Pm && h < 12) h += 12;

  const std::int64_t seconds = h * 3600 + minute.value_or(0) * 60 + second.value_or(0);
  return {Ticks{seconds * kTicksPerSecond + fraction}, TimeFieldError::None};
}

}  // namespace

TimeFieldResult parseTimeField(std::string_view field, const LocaleForms& locale) {
  const std::string_view text = white_space::trim(field);
  if (text.empty()) return fail(TimeFieldError::Empty);
  Cursor c(text);
  // "8:" or "18:" cannot begin a date: no date separator is ':'.
  const bool timeFirst = isDigit(text[0]) && text.size() >= 3 &&
                         (text[1] == ':' || (isDigit(text[1]) && text[2] == ':'));
  if (timeFirst) return scanTime(c, locale);

  DateScan date = scanIsoDate(c);
  const bool iso = date != DateScan::NoDate;
  if (!iso) date = scanLocaleDate(c, locale);
  if (date == DateScan::Invalid) return fail(TimeFieldError::NotATime);
  if (date == DateScan::Valid) {
    if (c.atEnd()) return {Ticks{0}, TimeFieldError::None};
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
                        static_cast<long long>(seconds / 3600),
                        static_cast<long long>(seconds / 60 % 60),
                        static_cast<long long>(seconds % 60));
  if (fraction != 0)
    n += std::snprintf(text + n, sizeof text - n, ".%07lld", static_cast<long long>(fraction));
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace brevant

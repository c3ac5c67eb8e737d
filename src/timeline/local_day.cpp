/*
 * Converts between real time elapsed since a first local midnight and the local clock's reading,
 * across changes of the UTC offset. clockAt() goes from elapsed time to the clock; elapsedAt()
 * goes back by letting mktime propose moments and checking each with clockAt(). Readings count
 * days from firstDate_, so they run on past 24 h on later days.
 */
#include "timeline/local_day.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace brevant::timeline {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t dayNumber(int year, int month, int mday) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 +
  // 135080 - 719468 = 0.
  const std::int64_t y = year - (month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + mday - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t dayNumber(const std::tm& t) { return dayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

}  // namespace

LocalDay::LocalDay(std::int64_t midnight)
    : midnight_(midnight), firstDate_(dayNumber(platform::localParts(static_cast<std::time_t>(midnight)))) {}

LocalDay LocalDay::today() {
  std::tm local = platform::localParts(std::time(nullptr));
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // whatever the date says
  return LocalDay(static_cast<std::int64_t>(std::mktime(&local)));
}

Ticks LocalDay::clockAt(Ticks elapsed) const {
  // floor, not truncation, keeps the fraction added back below from going negative when `elapsed`
  // is.
  const auto whole = std::chrono::floor<std::chrono::seconds>(elapsed);
  const std::tm t = platform::localParts(static_cast<std::time_t>(midnight_ + whole.count()));
  // A leap second reads as :59 twice, as on the wall clock.
  const int sec = std::min(t.tm_sec, 59);
  return std::chrono::hours(24 * (dayNumber(t) - firstDate_) + t.tm_hour) + std::chrono::minutes(t.tm_min) +
         std::chrono::seconds(sec) + (elapsed - whole);
}

Ticks LocalDay::elapsedAt(int day, Ticks timeOfDay) const {
  const auto whole = std::chrono::floor<std::chrono::seconds>(timeOfDay);
  const Ticks fraction = timeOfDay - whole;
  const Ticks wanted = platform::kDay * day + whole;
  // Either offset the date's zone may give that hour; both where it comes twice.
  std::vector<std::int64_t> tries;
  for (const int dst : {0, 1}) {
    std::tm t = platform::localParts(static_cast<std::time_t>(midnight_));
    // May pass the end of the month; mktime carries it into the next.
    t.tm_mday += day;
    t.tm_hour = static_cast<int>(whole.count() / 3600);
    t.tm_min = static_cast<int>(whole.count() / 60 % 60);
    t.tm_sec = static_cast<int>(whole.count() % 60);
    t.tm_isdst = dst;
    const std::time_t at = std::mktime(&t);
    if (at != static_cast<std::time_t>(-1)) tries.push_back(static_cast<std::int64_t>(at) - midnight_);
  }
  if (tries.empty()) return wanted + fraction;
  // Earliest first, so a time that comes twice resolves to its first occurrence.
  std::sort(tries.begin(), tries.end());
  for (const std::int64_t s : tries)
    if (clockAt(std::chrono::seconds(s)) == wanted) return std::chrono::seconds(s) + fraction;
  // Skipped: the first second after the skip, found between the two guesses.
  std::int64_t lo = tries.front() - 3 * 3600, hi = tries.back() + 3 * 3600;
  // Narrows to the first second whose clock reads `wanted` or later. If the clock jumps from 02:00
  // to 03:00 and 02:30 is wanted, that is the second reading 03:00, and the fraction is dropped.
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (clockAt(std::chrono::seconds(mid)) >= wanted)
      hi = mid;
    else
      lo = mid + 1;
  }
  return std::chrono::seconds(lo);
}

}  // namespace brevant::timeline

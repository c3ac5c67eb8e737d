#include "timeline/trace_lines.h"

#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include "outputs/codes.h"
#include "platform/clock.h"

namespace brevant::timeline {

std::int64_t todaysMidnightMicros() {
  const std::time_t now = std::time(nullptr);
  std::tm local = platform::localParts(now);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // whatever the date says
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000000;
}

namespace {

// Formats into a stack buffer long enough for the longest line: twenty
// digits of time, three ints of an action and nine bytes at most. The
// write position is a local of each call, not a member that every store
// through a char pointer could alias.
class LineText {
 public:
  char* begin() { return text_; }
  char* end() { return std::end(text_); }
  void setUsed(char* p) { used_ = static_cast<std::size_t>(p - text_); }
  std::string_view view() const { return {text_, used_}; }

 private:
  char text_[kTraceLineRoom];
  std::size_t used_ = 0;
};

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

template <typename Int>
char* number(char* p, char* end, Int n) {
  return std::to_chars(p, end, n).ptr;
}

char* putAction(char* p, char* end, int bitNr, int funct, int t1, int t2) {
  switch (funct) {
    case kOn:
      p = put(p, "ON ");
      break;
    case kOff:
      p = put(p, "OFF ");
      break;
    case kBlink:
      p = put(p, "BL ");
      break;
    case kPulse:
      p = put(p, "PU ");
      break;
    default:
      p = put(p, "? ");
      break;
  }
  p = number(p, end, bitNr);
  if (funct == kBlink || funct == kPulse) {
    *p++ = ' ';
    p = number(p, end, t1);
  }
  if (funct == kBlink) {
    *p++ = ' ';
    p = number(p, end, t2);
  }
  return p;
}

char* putStep(char* p, char* end, std::size_t index, int line, int bitNr, int funct, int t1, int t2) {
  p = put(p, "STEP ");
  p = number(p, end, index);
  *p++ = ' ';
  p = number(p, end, line);
  *p++ = ' ';
  return putAction(p, end, bitNr, funct, t1, t2);
}

const char* endText(RunEnd end) {
  switch (end) {
    case RunEnd::ByItself:
      return "ENDED";
    case RunEnd::Failed:
      return "FAILED";
    default:
      return "STOPPED";
  }
}

// Epoch microseconds: the seconds (from `last` while they are its), then
// six digits two at a time, half the work of converting the whole count;
// the count of the last line, as `last` keeps it.
char* micros(char* p, char* end, std::int64_t n, TraceLineWriter::Recent* last) {
  constexpr std::int64_t kMillion = 1000000;
  if (n < kMillion) return number(p, end, n);
  if (last != nullptr && n == last->micros) {
    // The lines of one moment (every edge of a blink that goes with it).
    std::memcpy(p, last->microsText, sizeof last->microsText);
    return p + last->microsLength;
  }
  char* const start = p;
  const std::int64_t seconds = n / kMillion;
  if (last == nullptr) {
    p = number(p, end, seconds);
  } else {
    if (seconds != last->second) {
      last->second = seconds;
      last->length = static_cast<std::size_t>(number(last->text, std::end(last->text), seconds) - last->text);
    }
    // The whole text in one fixed copy: the room has far more left.
    std::memcpy(p, last->text, sizeof last->text);
    p += last->length;
  }
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto rest = static_cast<std::uint32_t>(n % kMillion);
  for (int i = 4; i >= 0; i -= 2) {
    std::memcpy(p + i, kPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  p += 6;
  if (last != nullptr) {
    last->micros = n;
    last->microsLength = static_cast<std::size_t>(p - start);
    std::memcpy(last->microsText, start, last->microsLength);
  }
  return p;
}

// " 00" to " FF", each padded to four bytes: a report's byte in one store.
struct SpacedHex {
  char text[256][4];
};
constexpr SpacedHex spacedHex() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  SpacedHex t{};
  // The fourth byte is the space of the next byte's text.
  for (int b = 0; b < 256; ++b)
    t.text[b][0] = ' ', t.text[b][1] = kDigits[b >> 4], t.text[b][2] = kDigits[b & 15], t.text[b][3] = ' ';
  return t;
}
constexpr SpacedHex kSpacedHex = spacedHex();

// Every byte of two reports the same but the outputs' (2): the first eight
// in one compare.
bool sameButOutputs(const std::array<std::uint8_t, 9>& a, const std::array<std::uint8_t, 9>& b) {
  constexpr auto kAllButOutputs =
      std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  std::uint64_t x = 0, y = 0;
  std::memcpy(&x, a.data(), sizeof x);
  std::memcpy(&y, b.data(), sizeof y);
  return ((x ^ y) & kAllButOutputs) == 0 && a[8] == b[8];
}

// A report's nine bytes as " 00 05 ..": four bytes stored for each three
// written (the room has far more than the one over). A report that differs
// from the last one only in the outputs' byte (2) is that one's text with
// the byte put in.
char* putReport(char* p, const std::array<std::uint8_t, 9>& r, TraceLineWriter::Recent* last) {
  constexpr std::size_t kBytes = std::tuple_size_v<std::array<std::uint8_t, 9>>, kText = 3 * kBytes;
  if (last != nullptr && last->reported && sameButOutputs(r, last->report)) {
    std::memcpy(p, last->reportText, sizeof last->reportText);
    std::memcpy(p + 3 * 2, kSpacedHex.text[r[2]], 4);
    return p + kText;
  }
  for (std::size_t i = 0; i < kBytes; ++i) std::memcpy(p + 3 * i, kSpacedHex.text[r[i]], 4);
  if (last != nullptr) {
    last->reported = true;
    last->report = r;
    std::memcpy(last->reportText, p, kText);
  }
  return p + kText;
}

char* putLine(char* p, char* end, const TimelineEvent& e, std::int64_t midnight, int address,
              TraceLineWriter::Recent* last = nullptr) {
  p = micros(p, end, midnight + std::chrono::duration_cast<std::chrono::microseconds>(e.at).count(), last);
  *p++ = ' ';
  if (address >= 0 && address <= 9) {
    *p++ = static_cast<char>('0' + address);
  } else {
    p = number(p, end, address);
  }
  switch (e.kind) {
    case TimelineEvent::Report: {
      p = put(p, " OUT");
      return putReport(p, e.report, last);
    }
    case TimelineEvent::Step:
      *p++ = ' ';
      return putStep(p, end, e.index, e.line, e.action.bitNr, e.action.funct, e.action.timer1, e.action.timer2);
    case TimelineEvent::End:
      break;
  }
  p = put(p, " END ");
  return put(p, endText(e.end));
}

}  // namespace

std::string actionText(const Action& a) {
  LineText t;
  t.setUsed(putAction(t.begin(), t.end(), a.bitNr, a.funct, a.timer1, a.timer2));
  return std::string(t.view());
}

std::string stepText(std::size_t index, int line, const Action& a) {
  LineText t;
  t.setUsed(putStep(t.begin(), t.end(), index, line, a.bitNr, a.funct, a.timer1, a.timer2));
  return std::string(t.view());
}

std::string traceLine(const TimelineEvent& e, std::int64_t midnight, int address) {
  LineText t;
  t.setUsed(putLine(t.begin(), t.end(), e, midnight, address));
  return std::string(t.view());
}

void appendTraceLine(std::string& out, const TimelineEvent& e, std::int64_t midnight, int address) {
  LineText t;
  t.setUsed(writeTraceLine(t.begin(), e, midnight, address));
  out.append(t.view());
}

char* writeTraceLine(char* out, const TimelineEvent& e, std::int64_t midnight, int address) {
  char* p = putLine(out, out + kTraceLineRoom, e, midnight, address);
  *p++ = '\n';
  return p;
}

char* TraceLineWriter::write(char* out, const TimelineEvent& e) {
  static_assert(sizeof recent_.line <= kTraceLineRoom, "a line copied whole fits the room");
  const std::int64_t at = midnight_ + std::chrono::duration_cast<std::chrono::microseconds>(e.at).count();
  const Recent& r = recent_;
  if (e.kind == TimelineEvent::Report && at == r.lineMicros && sameButOutputs(e.report, r.lineReport)) {
    std::memcpy(out, r.line, sizeof r.line);
    std::memcpy(out + r.lineOutputsAt, kSpacedHex.text[e.report[2]] + 1, 2);
    return out + r.lineLength;
  }
  return writeAfresh(out, e, at);
}

// Apart, so that the copy above saves no registers for it.
[[gnu::noinline]] char* TraceLineWriter::writeAfresh(char* out, const TimelineEvent& e, std::int64_t at) {
  Recent& r = recent_;
  char* p = putLine(out, out + kTraceLineRoom, e, midnight_, address_, &r);
  *p++ = '\n';
  const auto length = static_cast<std::size_t>(p - out);
  if (e.kind == TimelineEvent::Report && length <= sizeof r.line) {
    // The outputs' two digits come before six bytes of three characters
    // each and the line's end.
    r.lineMicros = at;
    r.lineReport = e.report;
    std::memcpy(r.line, out, length);
    r.lineLength = length;
    r.lineOutputsAt = length - 1 - 3 * 6 - 2;
  }
  return p;
}

}  // namespace brevant::timeline

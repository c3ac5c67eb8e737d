#pragma once
// A timeline as text, in the emulated board's trace format, so the tools
// that read a trace read a timeline too:
//   MICROS ADDR OUT B0 .. B8          a report the board receives
//   MICROS ADDR STEP INDEX LINE ACTION  a step fires (ON 1, BL 2 500 250)
//   MICROS ADDR END ENDED|STOPPED|FAILED  the run is over, outputs off
// MICROS counts from the Unix epoch, as the emulated board's trace does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "timeline/timeline.h"

namespace brevant::timeline {

// Epoch microseconds of local midnight of today: the virtual date.
std::int64_t todaysMidnightMicros();

// "ON 1", "OFF 3", "BL 2 500 250", "PU 5 1000", as a file writes them.
std::string actionText(const Action& step);

// "STEP 3 7 BL 2 500 250": step 3 of the table (from 0), line 7 of the file.
std::string stepText(std::size_t index, int line, const Action& step);

// One line, without its end; `midnight` is the virtual date's midnight.
std::string traceLine(const TimelineEvent& e, std::int64_t midnight, int address = 0);
// The same line and its end, added to `out`: a day's lines go into one
// buffer with no allocation per line.
void appendTraceLine(std::string& out, const TimelineEvent& e, std::int64_t midnight, int address = 0);
// Room for the longest line and its end.
inline constexpr std::size_t kTraceLineRoom = 192;
// The same line and its end written at `out`, which has kTraceLineRoom
// bytes left; returns the end of what was written.
char* writeTraceLine(char* out, const TimelineEvent& e, std::int64_t midnight, int address = 0);

// Writes lines as writeTraceLine does, with what a line shares with the
// last ones made once: the digits of the epoch's second for all the lines
// of that second, of a moment for all its lines, and a report's bytes but
// the outputs' for the reports that differ only there, and a report's whole
// line for the next one of its moment. A busy day has some eighty lines a
// second, eight a moment.
class TraceLineWriter {
 public:
  explicit TraceLineWriter(std::int64_t midnight, int address = 0) : midnight_(midnight), address_(address) {}
  char* write(char* out, const TimelineEvent& e);

  struct Recent {
    std::int64_t second = -1;  // no line's: below a second its digits are written whole
    char text[24]{};
    std::size_t length = 0;
    // The whole count of the last line, for the lines of the same moment.
    std::int64_t micros = -1;
    char microsText[24]{};
    std::size_t microsLength = 0;
    // The last report and its bytes as text.
    bool reported = false;
    std::array<std::uint8_t, 9> report{};
    char reportText[32]{};
    // The last report's whole line, for the next report of its moment that
    // differs from it only in the outputs: that line with their byte put in.
    std::int64_t lineMicros = -1;  // none yet
    std::array<std::uint8_t, 9> lineReport{};
    char line[80]{};
    std::size_t lineLength = 0;
    std::size_t lineOutputsAt = 0;
  };

 private:
  char* writeAfresh(char* out, const TimelineEvent& e, std::int64_t at);

  std::int64_t midnight_;
  int address_;
  Recent recent_;
};

}  // namespace brevant::timeline

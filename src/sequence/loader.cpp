#include "sequence/loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/file_bytes.h"
#include "sequence/action.h"
#include "sequence/run_state.h"
#include "sequence/text_decoding.h"

namespace brevant {

namespace {

constexpr const char* kCantOpen = "Can't open file.";
constexpr const char* kUnknownError = "Unknown error in program.";

Status error(std::string text) { return {std::move(text), colours::Red, colours::White}; }

// The file is there but could not be read: the load began and failed.
LoadOutcome unreadable(const char* text) {
  LoadOutcome outcome;
  outcome.status = error(text);
  outcome.runEnabled = false;
  return outcome;
}

// How often c occurs, eight bytes at a time.
std::size_t countByte(std::string_view text, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  std::size_t n = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t x = word ^ pattern;                            // a zero byte where c was
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x) & ~kLow7;  // 0x80 per such byte
    n += static_cast<std::size_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < text.size(); ++i) n += text[i] == c;
  return n;
}

// About as many steps as the text has lines, so that five arrays need not
// regrow; but no more than step lines of eight bytes fit ("0:00,ON1"), so
// a file of empty lines costs no memory. Only a hint: the arrays can grow.
std::size_t expectedSteps(std::string_view text) {
  const std::size_t lf = countByte(text, '\n');
  const std::size_t lines = (lf != 0 ? lf : countByte(text, '\r')) + 1;
  return std::min(lines, text.size() / 8 + 1);
}

}  // namespace

Status workingStatus() { return {"Working...", colours::Yellow, colours::Black}; }

Status cantOpenStatus() { return error(kCantOpen); }

bool sequenceFileExists(const std::filesystem::path& file) noexcept { return platform::fileExists(file); }

LoadOutcome loadSequenceFile(const std::filesystem::path& file, const LocaleForms& locale, Pipes pipes) {
  std::string bytes, why;
  LoadOutcome outcome;
  switch (platform::readWholeFile(file, bytes, kSequenceFileLimit, pipes, &why)) {
    case platform::FileRead::Ok:
      return loadSequenceBytes(bytes, locale);
    case platform::FileRead::Missing:
      outcome.status = cantOpenStatus();  // nothing else changes
      break;
    case platform::FileRead::CantOpen:
    case platform::FileRead::TooLarge:
      outcome = unreadable(kCantOpen);
      break;
    case platform::FileRead::ReadError:
      outcome = unreadable(kUnknownError);
      break;
  }
  outcome.readFailure = std::move(why);
  return outcome;
}

LoadOutcome loadSequenceBytes(std::string_view bytes, const LocaleForms& locale) {
  std::string storage;
  const std::string_view text = decodeSequenceText(bytes, storage);

  LoadOutcome outcome;
  StepTable table;
  const std::size_t expected = expectedSteps(text);  // one pass over the text, not two
  table.reserve(expected);
  outcome.stepLines.reserve(expected);
  bool failed = false;
  // Every time field is checked before any action, so a time error
  // anywhere outranks a parameter error on an earlier line.
  std::optional<std::string_view> firstTimeError;
  std::optional<platform::Ticks> firstParameterError;

  const auto badLine = [&](int number, LoadOutcome::BadLine::Kind kind) {
    outcome.badLines.push_back({number, kind});
    if (!failed) {
      table = StepTable{};  // no longer needed
      outcome.stepLines.clear();
    }
    failed = true;
  };

  forEachLine(text, [&](int number, std::string_view line, std::size_t comma) {
    if (line.empty()) return;
    TimeFieldResult time;
    if (comma != std::string_view::npos) time = parseTimeField(line.substr(0, comma), locale);
    if (comma == std::string_view::npos || !time.ok()) {
      if (!firstTimeError) firstTimeError = line;
      badLine(number, LoadOutcome::BadLine::Time);
      return;
    }
    const std::optional<Action> action = matchAction(actionText(line.substr(comma + 1)));
    if (!action) {
      if (!firstParameterError) firstParameterError = time.timeOfDay;
      badLine(number, LoadOutcome::BadLine::Parameter);
      return;
    }
    if (!failed) {
      table.append(time.timeOfDay, *action);
      outcome.stepLines.push_back(number);
    }
  });

  if (firstTimeError) {
    outcome.status = error("Time Error at " + std::string(*firstTimeError));
  } else if (firstParameterError) {
    outcome.status = error("Parameter Error at " + formatTimeOfDay(*firstParameterError));
  } else {
    outcome.status = readyStatus();
    outcome.table = std::move(table);
  }
  outcome.runEnabled = !failed;
  return outcome;
}

}  // namespace brevant

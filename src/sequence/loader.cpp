#include "sequence/loader.h"

#include "sequence/action.h"
#include "sequence/file_bytes.h"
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
  outcome.resetStepsDone = true;
  outcome.runEnabled = false;
  return outcome;
}

// Calls onLine(number, line) for every line, empty ones included; CR, LF
// and CR LF end a line, and the last line needs no end.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine onLine) {
  const char* p = text.data();
  const char* const end = p + text.size();
  int number = 0;
  while (p != end) {
    const char* q = p;
    while (q != end && *q != '\n' && *q != '\r') ++q;
    onLine(++number, std::string_view(p, static_cast<std::size_t>(q - p)));
    if (q != end && *q == '\r' && q + 1 != end && q[1] == '\n') ++q;
    p = q == end ? end : q + 1;
  }
}

}  // namespace

Status workingStatus() { return {"Working...", colours::Yellow, colours::Black}; }

LoadOutcome loadSequenceFile(const std::string& path, const LocaleForms& locale) {
  std::string bytes;
  switch (readWholeFile(path, bytes)) {
    case FileRead::Ok:
      return loadSequenceBytes(bytes, locale);
    case FileRead::Missing: {
      LoadOutcome outcome;  // nothing else changes
      outcome.status = error(kCantOpen);
      return outcome;
    }
    case FileRead::CantOpen:
    case FileRead::TooLarge:
      return unreadable(kCantOpen);
    case FileRead::ReadError:
      break;
  }
  return unreadable(kUnknownError);
}

LoadOutcome loadSequenceBytes(std::string_view bytes, const LocaleForms& locale) {
  std::string storage;
  const std::string_view text = decodeSequenceText(bytes, storage);

  LoadOutcome outcome;
  outcome.resetStepsDone = true;
  StepTable table;
  bool failed = false;
  // Every time field is checked before any action, so a time error
  // anywhere outranks a parameter error on an earlier line.
  std::optional<std::string_view> firstTimeError;
  std::optional<platform::Ticks> firstParameterError;

  const auto badLine = [&](int number, LoadOutcome::BadLine::Kind kind) {
    outcome.badLines.push_back({number, kind});
    if (!failed) table = StepTable{};  // no longer needed
    failed = true;
  };

  forEachLine(text, [&](int number, std::string_view line) {
    if (line.empty()) return;
    const std::size_t comma = line.find(',');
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
    if (!failed)
      table.append(time.timeOfDay, action->bitNr, action->funct, action->timer1, action->timer2);
  });

  if (firstTimeError) {
    outcome.status = error("Time Error at " + std::string(*firstTimeError));
  } else if (firstParameterError) {
    outcome.status = error("Parameter Error at " + formatTimeOfDay(*firstParameterError));
  } else {
    outcome.status = {"Ready", colours::DarkBlue, colours::White};
    outcome.table = std::move(table);
  }
  outcome.runEnabled = !failed;
  return outcome;
}

}  // namespace brevant

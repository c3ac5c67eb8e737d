#pragma once
// Reading a sequence file into a step table.

#include <optional>
#include <string>
#include <vector>

#include "platform/colours.h"
#include "sequence/step_table.h"

namespace brevant {

// The parts of the user's locale that the time field depends on.
struct LocaleForms {
  std::string am = "AM";
  std::string pm = "PM";
  enum class DateOrder { YMD, MDY, DMY };
  DateOrder dateOrder = DateOrder::MDY;
  char dateSeparator = '/';

  // From the user's locale at run time.
  static LocaleForms fromSystem();
};

struct LoadOutcome {
  Status status;                    // what the status line shows
  std::optional<StepTable> table;   // the new table, on success only
  bool resetStepsDone = false;      // the file existed: "Steps Done: 0"
  // Run buttons afterwards: true after a success, false after a failed
  // load, nullopt when unchanged (the file did not exist).
  std::optional<bool> runEnabled;
  // Every bad line, numbered from 1 counting every line of the file.
  struct BadLine {
    int line;
    enum Kind { Time, Parameter } kind;
  };
  std::vector<BadLine> badLines;
};

LoadOutcome loadSequenceFile(const std::string& path, const LocaleForms& locale);

}  // namespace brevant

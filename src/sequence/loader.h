#pragma once
// Reading a sequence file into a step table.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_bytes.h"  // Pipes
#include "sequence/status.h"
#include "sequence/step_table.h"
#include "sequence/time_field.h"  // LocaleForms

namespace brevant {

using platform::Pipes;

// Far above any sequence a person writes; keeps a wrong pick (a disk image)
// from filling the memory.
constexpr std::size_t kSequenceFileLimit = std::size_t{256} << 20;

struct LoadOutcome {
  Status status;                   // what the status line shows
  std::optional<StepTable> table;  // the new table, on success only
  // The file line (from 1) of each step of `table`, so a step can be told
  // by its line where it is shown later; on success only.
  std::vector<int> stepLines;
  // Run buttons afterwards: true after a success, false after a failed
  // load, nullopt when unchanged (the file did not exist).
  std::optional<bool> runEnabled;
  // Every bad line, numbered from 1 counting every line of the file.
  struct BadLine {
    int line;
    enum Kind { Time, Parameter } kind;
    friend bool operator==(const BadLine&, const BadLine&) = default;
  };
  std::vector<BadLine> badLines;
  // Why the file could not be read, for a message beside the status line;
  // empty when it was read.
  std::string readFailure;
};

// Reads the file once and parses it into a new table. A failure of any
// kind leaves the table to the caller untouched; a failed file is never
// half loaded. Anything but a regular file (or an allowed pipe) fails as
// "Can't open file." without being waited on.
LoadOutcome loadSequenceFile(const std::filesystem::path& file, const LocaleForms& locale, Pipes pipes = Pipes::Refuse);

// Whether the open button may go on to load the file: something is there
// and it is not a folder. Otherwise it shows cantOpenStatus() and stops.
bool sequenceFileExists(const std::filesystem::path& file) noexcept;
Status cantOpenStatus();

// The same for a file's bytes already in memory.
LoadOutcome loadSequenceBytes(std::string_view bytes, const LocaleForms& locale);

// "Working...": the status line while a load is under way.
Status workingStatus();

}  // namespace brevant

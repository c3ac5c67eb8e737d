#pragma once
// The input log file: the latest reading as nine lines of decimal numbers,
// for other programs to read. It is replaced as a whole at every write, so
// a reader never meets a half-written or empty file.

#include <cstdint>
#include <mutex>
#include <string>

#include "inputs/reading.h"

namespace brevant {

// Guards the input log file. Taken after mutCard, never before it.
extern std::mutex mutLogFile;

// "CARD" + address + "-INS.txt"
std::string logFileName(std::int32_t address);
// folder + the platform's separator + logFileName(address); the separator
// is added even when the folder already ends with one.
std::string logFilePath(const std::string& folder, std::int32_t address);
// The nine lines, each ended by CR LF: inputs 1 to 5 (0 or 1), counter 1,
// counter 2, analog 1, analog 2.
std::string logFileText(const InputReading& r);

// Writes the reading as the log file of the card at `address` in `folder`.
// Any thread; takes mutLogFile. Every failure is swallowed: the old file
// (if any) stays, nothing is reported, and the next call tries again. A
// folder holding a NUL is never written to. The file keeps its permissions
// and a safe link to it (see replaceFile); a reader opens the file anew for
// each reading, as a held one is the old file once it has been replaced.
void logWriter(const std::string& folder, std::int32_t address, const InputReading& r);

}  // namespace brevant

#pragma once
// Standard input, output and error that a caller closed (`>&-`): the next
// file the program opens would take their number, and every status line,
// warning or stray read would then go to that file.

namespace brevant::platform {

// Opens /dev/null on each of 0, 1 and 2 that is closed. First thing in
// main, before any other file is opened. Nothing to do on Windows.
void reopenClosedStandardStreams();

}  // namespace brevant::platform

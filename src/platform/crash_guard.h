#pragma once
// The last act of a crashing process: an abort (a fatal Qt message and an
// uncaught exception end in one), a bad memory access, a bad instruction.
// The act runs once, from the signal handler (Windows: the unhandled-
// exception filter and the SIGABRT handler), and the process then dies as
// it would have, with the same status and core dump.

namespace brevant::platform {

// Must be async-signal-safe: no lock, no allocation, no stdio.
using LastAct = void (*)() noexcept;

// POSIX: handlers for the Crash signals of endingSignals(), on an
// alternate stack for the calling thread, so that a stack overflow there
// still gets its last act. Call it on the main thread, early.
void guardAgainstCrashes(LastAct lastAct);

// POSIX: an alternate signal stack for the calling thread, once, kept until
// it ends; every thread the program starts takes one first (startThread, the
// timer pool), since a new thread has none and its stack overflow would
// otherwise die without the last act. Windows: nothing.
void guardThisThread() noexcept;

}  // namespace brevant::platform

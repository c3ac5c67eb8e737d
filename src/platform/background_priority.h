#pragma once
// Putting the calling thread behind the threads that switch and read the
// board: its wake-ups then never preempt them, and the threads it starts
// inherit this.

namespace brevant::platform {

// Never fails the caller: a platform that grants nothing leaves the thread
// as it was.
void lowerThreadPriority();

}  // namespace brevant::platform

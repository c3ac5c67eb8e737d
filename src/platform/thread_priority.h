#pragma once
// Raising the calling thread's priority as far as the platform lets it.

namespace brevant::platform {

enum class Priority {
  Realtime,   // a real-time scheduling class
  Raised,     // above normal, below real time
  Unchanged,  // the platform granted nothing; the thread goes on as it was
};

// Never fails the caller. On Linux it also asks for the finest timer slack,
// so that sleeps of this thread end as close to their deadline as they can.
Priority raiseThreadPriority();

}  // namespace brevant::platform

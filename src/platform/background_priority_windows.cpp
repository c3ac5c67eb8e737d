#include "platform/background_priority.h"

namespace brevant::platform {

// The threads that switch and read the board run above normal priority
// there, so a normal thread's wake-up never preempts them.
void lowerThreadPriority() {}

}  // namespace brevant::platform

// A platform file that keeps to its own folder.
#include "platform/clock.h"

#include "app/form1_core.h"

namespace brevant {

void Form1Core::requestStop() {}

void Form1Core::shutDown() {
  ui.detach();
  requestStop();
  timers->shutdown();
  tests.reset();
  poller.reset();
  outputs.reset();
}

}  // namespace brevant

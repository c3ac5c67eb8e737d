#include "app/form1_core.h"

namespace brevant {

void Form1Core::requestStop() {
  if (thBoss) thBoss->requestCancel();
}

void Form1Core::shutDown() {
  ui.detach();
  requestStop();
  thBoss.reset();  // joins the worker and every closer
  timers->shutdown();
  tests.reset();
  poller.reset();
  outputs.reset();
}

}  // namespace brevant

#pragma once
// Holds a run at every wait for the next second until the test lets one
// more tick go; a stop request still ends the wait at once.

#include <chrono>
#include <semaphore>

#include "support/test_clock.h"

namespace window_test {

class TickGate {
 public:
  explicit TickGate(testing_support::TestClock& clock) {
    clock.onSleep([this](testing_support::TestClock&, brevant::platform::StopRequest& stop) {
      while (!stop.requested()) {
        if (ticks_.try_acquire_for(std::chrono::milliseconds(5))) return false;
      }
      return true;
    });
  }
  void next() { ticks_.release(); }

 private:
  std::counting_semaphore<> ticks_{0};
};

}  // namespace window_test

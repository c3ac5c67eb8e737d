// The toolkit closes the windows at session end itself.

#include "app/close_on_signal.h"

namespace brevant {

struct WindowSignals::Impl {};
WindowSignals::WindowSignals() = default;
WindowSignals::~WindowSignals() = default;
void WindowSignals::closeOnSignal(Form1&) {}
void WindowSignals::windowGone() {}

}  // namespace brevant

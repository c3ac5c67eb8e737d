#include "outputs/outputs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "card/card.h"
#include "outputs/codes.h"

namespace brevant {

namespace {
constexpr int kOutputs = 8;
constexpr int kRows = 3;

bool validOutput(int n) { return n >= 1 && n <= kOutputs; }

std::uint8_t maskOf(int n) { return static_cast<std::uint8_t>(1u << (n - 1)); }

// An output's mutBlink: none on a simulation's card, whose threads take
// turns one at a time, so its edges pay for no lock.
class BlinkMutex {
 public:
  void lock() {
    if (shared) mutex_.lock();
  }
  void unlock() {
    if (shared) mutex_.unlock();
  }
  bool shared = true;

 private:
  std::mutex mutex_;
};
}  // namespace

struct Outputs::Impl {
  Impl(platform::UiCall& u, delFunct l, bool shared) : ui(u), lights(std::move(l)) {
    for (auto& m : mutBlink) m.shared = shared;
  }

  platform::UiCall& ui;
  const delFunct lights;
  std::array<BlinkMutex, kOutputs> mutBlink;
  // Written only under the output's mutBlink; atomic so phase() can read
  // it from the UI thread without taking the lock.
  std::array<std::atomic<int>, kOutputs> _retrig{};
  // Set under every mutBlink before the timers go: a late handler then
  // leaves the timers alone.
  std::array<bool, kOutputs> closing{};
  // [row][column]; column = output - 1.
  std::array<std::array<std::unique_ptr<platform::Timer>, kOutputs>, kRows> tmrTimes;

  void showLight(int code) {
    // Nothing to show it (no window): no call to wait for at each edge.
    if (!lights) return;
    if (const auto change = Lights(code)) shown->code[static_cast<std::size_t>(change->label) - 1] = code;
    // Best effort: no window, a closing window or a failing Lights all
    // leave the switching to go on.
    if (ui.call([this, code] { lights(code); })) return;
    // A stalled window would otherwise keep showing this light as it was
    // for good: once it answers, every light is shown as it now stands.
    if (!shown->catchUpPosted.exchange(true))
      ui.post([state = shown, show = lights] {
        state->catchUpPosted = false;
        for (const auto& c : state->code)
          if (const int now = c.load(); now != 0) show(now);
      });
  }

  // The newest light code of each output (0: none yet), shared with a
  // catch-up still queued on the UI thread.
  struct Shown {
    std::array<std::atomic<int>, kOutputs> code{};
    std::atomic<bool> catchUpPosted{false};
  };
  const std::shared_ptr<Shown> shown = std::make_shared<Shown>();

  void stopTimers(int c) {
    tmrTimes[offTimer][c]->stop();
    tmrTimes[onTimer][c]->stop();
    tmrTimes[pulseTimer][c]->stop();
  }

  // Starts the phase that follows `ended` on the blink's schedule: from the
  // deadline of the phase that ended, not from this wake-up, so the delay
  // of a wake-up is never passed on. A wake-up later than the whole `next`
  // phase skips the cycles missed and goes on in the phase the schedule
  // has now; true when that is `next` (the output is to be switched),
  // false when it is `ended`'s own phase again (restarted on schedule).
  static bool nextPhaseOnSchedule(platform::Timer& ended, platform::Timer& next) {
    using namespace std::chrono;
    const auto from = ended.deadline();
    const milliseconds nextTime(std::max(next.interval(), 0));
    next.startFrom(from);
    const auto due = next.deadline();
    // The timer keeps a base still ahead of it; one already past starts its
    // countdown from now, which tells us the time on the timers' clock.
    if (due == from + nextTime) return true;
    const milliseconds endedTime(std::max(ended.interval(), 0));
    const auto cycle = nextTime + endedTime;
    if (nextTime.count() == 0 || endedTime.count() == 0) return true;  // no rhythm to keep
    const auto now = due - nextTime;
    const auto cycles = (now - from) / cycle;
    const auto cycleStart = from + cycles * cycle;  // `next` began here
    if (now < cycleStart + nextTime) {
      next.startFrom(cycleStart);
      return true;
    }
    next.stop();
    ended.startFrom(cycleStart + nextTime);
    return false;
  }

  // The frame shared by the three expiry handlers: the output's mutBlink,
  // held only when the expiry still counts. The phase check catches every
  // change of phase meanwhile; the generation catches a re-arming of the
  // same kind of phase, whose timer has been started again since.
  std::unique_lock<BlinkMutex> lockIfDue(TimerRow row, int c, std::uint64_t generation, int expectedPhase) {
    std::unique_lock lock(mutBlink[c]);
    if (closing[c] || tmrTimes[row][c]->generation() != generation || _retrig[c] != expectedPhase) lock.unlock();
    return lock;
  }
};

Outputs::Outputs(tamsel::Card& card, platform::TimerFactory& timers, platform::UiCall& ui, delFunct lights)
    : card_(card), impl_(std::make_unique<Impl>(ui, std::move(lights), card.kind() != tamsel::CardKind::Simulation)) {
  // Each handler called by name, not through a pointer: a blink calls one
  // at every edge.
  for (int c = 0; c < kOutputs; ++c) {
    auto& row = impl_->tmrTimes;
    row[offTimer][c] = timers.makeOneShot([this, c](std::uint64_t g) { tmrOffTimerElapsed(c, g); });
    row[onTimer][c] = timers.makeOneShot([this, c](std::uint64_t g) { tmrOnTimerElapsed(c, g); });
    row[pulseTimer][c] = timers.makeOneShot([this, c](std::uint64_t g) { tmrPulseTimerElapsed(c, g); });
  }
}

Outputs::~Outputs() {
  for (int c = 0; c < kOutputs; ++c) {
    std::lock_guard lock(impl_->mutBlink[c]);
    impl_->closing[c] = true;
  }
  // Each timer waits for a handler of its own under way as it goes.
  for (auto& row : impl_->tmrTimes)
    for (auto& t : row) t.reset();
}

void Outputs::turnOutOn(int iOut) {
  if (!validOutput(iOut)) return;
  impl_->showLight(iOut);
  std::lock_guard lock(card_.mutCard);
  // After the closing report the record stays as the board was left.
  if (card_.cardClosed()) return;
  card_.setOutputs(static_cast<std::uint8_t>(card_._card.digOuts | maskOf(iOut)));
}

void Outputs::turnOutOff(int iOut) {
  if (!validOutput(iOut)) return;
  {
    std::lock_guard lock(card_.mutCard);
    if (!card_.cardClosed()) card_.setOutputs(static_cast<std::uint8_t>(card_._card.digOuts & ~maskOf(iOut)));
  }
  impl_->showLight(10 * iOut);
}

void Outputs::arm(const Action& step) {
  const int bitNr = step.bitNr, t1 = step.timer1, t2 = step.timer2;
  if (!validOutput(bitNr) || step.funct < kOn || step.funct > kPulse) return;
  const int c = bitNr - 1;
  auto& t = impl_->tmrTimes;
  std::lock_guard lock(impl_->mutBlink[c]);
  impl_->stopTimers(c);
  switch (step.funct) {
    case kOn:
      turnOutOn(bitNr);
      impl_->_retrig[c].store(kSteady, std::memory_order_release);
      break;
    case kOff:
      turnOutOff(bitNr);
      impl_->_retrig[c].store(kSteady, std::memory_order_release);
      break;
    case kBlink:
      t[onTimer][c]->setInterval(t1);
      t[offTimer][c]->setInterval(t2);
      t[onTimer][c]->start();
      turnOutOn(bitNr);
      impl_->_retrig[c].store(kBlinkOn, std::memory_order_release);
      break;
    case kPulse:
      t[pulseTimer][c]->setInterval(t1);
      t[pulseTimer][c]->start();
      turnOutOn(bitNr);
      impl_->_retrig[c].store(kPulseOn, std::memory_order_release);
      break;
  }
}

void Outputs::closer() {
  for (int n = 1; n <= kOutputs; ++n) {
    const int c = n - 1;
    std::lock_guard lock(impl_->mutBlink[c]);
    impl_->stopTimers(c);
    turnOutOff(n);
    impl_->_retrig[c].store(kSteady, std::memory_order_release);
  }
}

void Outputs::tmrOnTimerElapsed(int column, std::uint64_t generation) {
  const auto lock = impl_->lockIfDue(onTimer, column, generation, kBlinkOn);
  if (!lock) return;
  auto& t = impl_->tmrTimes;
  if (impl_->nextPhaseOnSchedule(*t[onTimer][column], *t[offTimer][column])) {
    impl_->_retrig[column].store(kBlinkOff, std::memory_order_release);
    turnOutOff(column + 1);
  }
}

void Outputs::tmrOffTimerElapsed(int column, std::uint64_t generation) {
  const auto lock = impl_->lockIfDue(offTimer, column, generation, kBlinkOff);
  if (!lock) return;
  auto& t = impl_->tmrTimes;
  if (impl_->nextPhaseOnSchedule(*t[offTimer][column], *t[onTimer][column])) {
    impl_->_retrig[column].store(kBlinkOn, std::memory_order_release);
    turnOutOn(column + 1);
  }
}

void Outputs::tmrPulseTimerElapsed(int column, std::uint64_t generation) {
  const auto lock = impl_->lockIfDue(pulseTimer, column, generation, kPulseOn);
  if (!lock) return;
  impl_->_retrig[column].store(kSteady, std::memory_order_release);
  turnOutOff(column + 1);
}

int Outputs::phase(int n) const { return validOutput(n) ? impl_->_retrig[n - 1].load() : kSteady; }

}  // namespace brevant

#include "inputs/poller.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "card/card.h"
#include "inputs/log_writer.h"

namespace brevant {

namespace {
constexpr auto kResetPause = std::chrono::milliseconds(100);

bool cardClosedNow(tamsel::Card& card) {
  std::lock_guard lock(card.mutCard);
  return card.cardClosed();
}
}  // namespace

InputShow showOnWindow(tamsel::Card& card, platform::UiCall& ui, delFunct5 inputLights) {
  InputShow s;
  s.here = inputLights;
  s.fromTick = [&card, &ui, inputLights](const InputReading& r) {
    bool shown = false;
    const bool ran = ui.call([&] {
      // A tick that read before the closing may reach the UI after it.
      if (cardClosedNow(card)) return;
      inputLights(r);
      shown = true;
    });
    return ran && shown;
  };
  return s;
}

InputShow showNothing() { return {}; }

InputPoller::InputPoller(tamsel::Card& card, platform::TimerFactory& timers, InputShow show, std::int32_t pollTime,
                         std::string logFolder)
    : card_(card),
      show_(std::move(show)),
      _InputPollTime(std::clamp(pollTime, kMinPollTime, kMaxPollTime)),
      _LogfilePath(std::move(logFolder)) {
  tmrDoInputs = timers.makeRepeatingOnOwnThread([this](std::uint64_t) { tmrDoInputsElapsed(); });
  tmrDoInputs->setInterval(_InputPollTime);
}

InputPoller::~InputPoller() { stop(); }

void InputPoller::start() {
  InputReading r;
  std::int32_t address = 0;
  {
    std::lock_guard lock(card_.mutCard);
    r = readingOfCard(card_);
    address = card_._card.address;
  }
  showHere(r);
  write(address, r);
  tmrDoInputs->setInterval(_InputPollTime);
  tmrDoInputs->start();
}

void InputPoller::stop() {
  {
    std::lock_guard gate(writeGate_);
    stopped_ = true;
  }
  tmrDoInputs->stop();
}

void InputPoller::tmrDoInputsElapsed() {
  InputReading r;
  std::int32_t address = 0;
  // The wait for the board is made without the card lock, so a step's
  // report never waits for it; the read under the lock then finds the
  // report there.
  if (stopped_ || !card_.waitForInputReport()) return;
  {
    std::lock_guard lock(card_.mutCard);
    if (stopped_) return;
    // Also refused once the closing report is out: nothing is read then.
    if (card_.VK_Read() == -1) return;  // keep the last reading, try again next tick
    r = readingOfCard(card_);
    address = card_._card.address;
  }
  if (show_.fromTick && !show_.fromTick(r)) return;
  write(address, r);
}

void InputPoller::showHere(const InputReading& r) const {
  if (show_.here) show_.here(r);
}

void InputPoller::write(std::int32_t address, const InputReading& r) {
  std::lock_guard gate(writeGate_);
  if (stopped_ || cardClosedNow(card_)) return;
  // The folder read in place: a poll copies no string.
  std::lock_guard path(pathMutex_);
  logWriter(_LogfilePath, address, r);
}

void InputPoller::setPollInterval(std::int32_t value) {
  _InputPollTime = std::clamp(value, kMinPollTime, kMaxPollTime);
  tmrDoInputs->setInterval(_InputPollTime);
}

void InputPoller::resetCounter(int counter) {
  if (counter != 1 && counter != 2) return;  // the board has two
  std::lock_guard lock(card_.mutCard);
  if (stopped_ || card_.cardClosed()) return;
  card_.resetCounter(counter);
  const InputReading r = readingOfCard(card_);
  showHere(r);
  logWriter(logfilePath(), card_._card.address, r);
  std::this_thread::sleep_for(kResetPause);
}

void InputPoller::setLogFolder(const std::optional<std::string>& chosen) {
  if (!chosen || chosen->find_first_of("\r\n") != std::string::npos) return;
  std::lock_guard lock(pathMutex_);
  _LogfilePath = *chosen;
}

std::int32_t InputPoller::inputPollTime() const { return _InputPollTime; }

std::string InputPoller::logfilePath() const {
  std::lock_guard lock(pathMutex_);
  return _LogfilePath;
}

}  // namespace brevant

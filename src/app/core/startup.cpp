#include "app/core/startup.h"

#include <string>

#include "card/card.h"
#include "platform/instance_lock.h"

namespace brevant {

namespace {

// The card lock of the board in use; it goes with the process.
platform::CardLock& cardLock() {
  static platform::CardLock lock;
  return lock;
}

std::string drivenElsewhereText(int address) {
  return "The K8055 board at address " + std::to_string(address) + " is in use by another copy of this program.";
}

// Takes the address's card lock, then opens its board; a board another copy
// drives is not touched at all. Null when none was opened.
tamsel::HidDevice* openCard(int address, bool& drivenElsewhere, tamsel::OpenFailure& failure) {
  drivenElsewhere = cardLock().acquire(address) == platform::InstanceLock::AlreadyRunning;
  tamsel::HidDevice* board = drivenElsewhere ? nullptr : tamsel::Card::VK_Open(address, &failure);
  if (board == nullptr) cardLock().release();
  return board;
}

}  // namespace

StartResult startUp(std::optional<int> card) {
  bool drivenElsewhere = false;
  // The last board found that would not open.
  tamsel::OpenFailure f;
  if (card) {
    if (auto* board = openCard(*card, drivenElsewhere, f)) return {StartOutcome::Ready, *card, board, {}};
    if (drivenElsewhere) return {StartOutcome::OtherInstance, -1, nullptr, drivenElsewhereText(*card)};
  } else {
    if (platform::acquireInstanceLock() == platform::InstanceLock::AlreadyRunning)
      return {StartOutcome::OtherInstance, -1, nullptr, {}};
    std::optional<int> skipped;
    for (int address = 0; address <= 3; ++address) {
      if (auto* board = openCard(address, drivenElsewhere, f)) return {StartOutcome::Ready, address, board, {}};
      if (drivenElsewhere && !skipped) skipped = address;
    }
    if (skipped) return {StartOutcome::NoCard, -1, nullptr, drivenElsewhereText(*skipped)};
  }
  StartResult r;
  if (!f.path.empty()) {
    r.openFailure = "Found a K8055 board at " + f.path + " but could not open it (" + f.reason + ").";
    // The one failure a udev rule mends; a board another program holds is not one.
    if (f.error == tamsel::OpenError::PermissionDenied)
      r.openFailure += " On Linux, the udev rule in the README grants your user access.";
  }
  return r;
}

namespace {

void prepareRecord(tamsel::usb_K8055& c) {
  c.anaIn2 = 0;
  c.anaIn1 = 0;
  c.digOuts = 0;
  c.digIns = 0;
  c.out8 = 16;
  c.out7 = 16;
}

}  // namespace

bool switchAllOff(tamsel::Card& card) {
  prepareRecord(card._card);
  return card.VK_Write(tamsel::command::kSetOutputs) == 0;
}

void initCard(tamsel::Card& card) {
  prepareRecord(card._card);
  card.VK_Read();
  card.VK_Write(tamsel::command::kDebounceCounter1);
  card.VK_Write(tamsel::command::kDebounceCounter2);
  card.VK_Write(tamsel::command::kSetOutputs);
}

}  // namespace brevant

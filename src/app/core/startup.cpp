#include "app/core/startup.h"

#include <string>

#include "card/card.h"
#include "platform/instance_lock.h"

namespace brevant {

namespace {

// The transports' words for a refusal by the device node's permissions, the
// one failure a udev rule mends; a board another program holds is not one.
bool refusedByPermissions(const std::string& reason) { return reason == "permission denied"; }

// The card lock of the board in use; it goes with the process.
platform::CardLock& cardLock() {
  static platform::CardLock lock;
  return lock;
}

std::string drivenElsewhereText(int address) {
  return "The K8055 board at address " + std::to_string(address) +
         " is in use by another copy of this program.";
}

// Takes the address's card lock, then opens its board; a board another copy
// drives is not touched at all. False when none was opened.
bool openCard(int address, bool& drivenElsewhere) {
  drivenElsewhere = cardLock().acquire(address) == platform::InstanceLock::AlreadyRunning;
  tamsel::_card.handle = drivenElsewhere ? nullptr : tamsel::vk::VK_Open(address);
  if (tamsel::_card.handle != nullptr) return true;
  cardLock().release();
  return false;
}

}  // namespace

StartResult startUp(std::optional<int> card) {
  bool drivenElsewhere = false;
  if (card) {
    if (openCard(*card, drivenElsewhere)) return {StartOutcome::Ready, *card, {}};
    if (drivenElsewhere) return {StartOutcome::OtherInstance, -1, drivenElsewhereText(*card)};
  } else {
    if (platform::acquireInstanceLock() == platform::InstanceLock::AlreadyRunning)
      return {StartOutcome::OtherInstance, -1, {}};
    std::optional<int> skipped;
    for (int address = 0; address <= 3; ++address) {
      if (openCard(address, drivenElsewhere)) return {StartOutcome::Ready, address, {}};
      if (drivenElsewhere && !skipped) skipped = address;
    }
    if (skipped) return {StartOutcome::NoCard, -1, drivenElsewhereText(*skipped)};
  }
  StartResult r;
  if (const auto& f = tamsel::lastOpenFailure(); !f.path.empty()) {
    r.openFailure =
        "Found a K8055 board at " + f.path + " but could not open it (" + f.reason + ").";
    if (refusedByPermissions(f.reason))
      r.openFailure += " On Linux, the udev rule in the README grants your user access.";
  }
  return r;
}

namespace {

void prepareRecord(int address) {
  auto& c = tamsel::_card;
  c.address = address;
  c.anaIn2 = 0;
  c.anaIn1 = 0;
  c.digOuts = 0;
  c.digIns = 0;
  c.out8 = 16;
  c.out7 = 16;
}

}  // namespace

bool switchAllOff(int address) {
  prepareRecord(address);
  return tamsel::vk::VK_Write(5) == 0;
}

void initCard(int address) {
  prepareRecord(address);
  tamsel::vk::VK_Read();
  tamsel::vk::VK_Write(1);
  tamsel::vk::VK_Write(2);
  tamsel::vk::VK_Write(5);
}

}  // namespace brevant

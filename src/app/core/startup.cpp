#include "app/core/startup.h"

#include "card/card.h"
#include "platform/instance_lock.h"

namespace brevant {

namespace {

// The transports' words for a refusal by the device node's permissions, the
// one failure a udev rule mends; a board another program holds is not one.
bool refusedByPermissions(const std::string& reason) { return reason == "permission denied"; }

}  // namespace

StartResult startUp() {
  if (platform::acquireInstanceLock() == platform::InstanceLock::AlreadyRunning)
    return {StartOutcome::OtherInstance, -1, {}};
  for (int address = 0; address <= 3; ++address) {
    tamsel::_card.handle = tamsel::vk::VK_Open(address);
    if (tamsel::_card.handle != nullptr) return {StartOutcome::Ready, address, {}};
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

void initCard(int address) {
  auto& c = tamsel::_card;
  c.address = address;
  c.anaIn2 = 0;
  c.anaIn1 = 0;
  c.digOuts = 0;
  c.digIns = 0;
  c.out8 = 16;
  c.out7 = 16;
  tamsel::vk::VK_Read();
  tamsel::vk::VK_Write(1);
  tamsel::vk::VK_Write(2);
  tamsel::vk::VK_Write(5);
}

}  // namespace brevant

#include "tools/board_list.h"

#include <cstdlib>
#include <memory>

#include "card/board.h"
#include "card/hid_transport.h"
#include "platform/file_access.h"
#include "platform/instance_lock.h"

namespace brevant::tools {

namespace {

// The transports' words for a refusal by the node's permissions, the one
// failure a udev rule mends.
constexpr const char* kPermissionDenied = "permission denied";

// The process that holds the card lock of `address`: the lock's holder
// keeps its descriptor to the end, a refused copy closes it at once.
std::string lockHolder(int address) { return platform::processHolding(platform::cardLockFile(address)); }

// A driven board is not opened (that would disturb its run); its node's
// permissions still tell whether this user could.
void judgeWithoutOpening(ListedBoard& b) {
  if (b.path.rfind("/dev/", 0) == 0 && platform::readWriteRefused(b.path)) {
    b.refusal = kPermissionDenied;
    return;
  }
  b.mayOpen = true;
}

}  // namespace

BoardList listBoards() {
  BoardList list;
  list.emulated = std::getenv("BREVANT_EMULATED_CARDS") != nullptr;
  auto& transport = tamsel::transport();
  const auto devices = transport.enumerate();
  if (!devices) {
    list.enumerationFailed = true;
    return list;
  }
  for (int address = 0; address <= 3; ++address) {
    for (const auto& d : *devices) {
      if (!d.identified) {
        list.unidentified = true;
        break;
      }
      if (d.vendor != tamsel::kVendorId || d.product != tamsel::productId(address)) continue;
      ListedBoard b;
      b.address = address;
      b.path = d.path;
      platform::CardLock lock;
      if (lock.acquire(address) == platform::InstanceLock::AlreadyRunning) {
        b.driver = lockHolder(address);
        if (b.driver.empty()) b.driver = "another copy";
        judgeWithoutOpening(b);
      } else {
        tamsel::OpenFailure why;
        b.mayOpen = transport.open(d.path, &why) != nullptr;  // closed again at once
        if (!b.mayOpen) b.refusal = why.reason.empty() ? "it could not be opened" : why.reason;
      }
      list.boards.push_back(std::move(b));
    }
  }
  return list;
}

std::vector<std::string> boardListLines(const BoardList& list) {
  std::vector<std::string> lines;
  if (list.emulated) lines.push_back("Emulated boards stand in for this machine's boards (BREVANT_EMULATED_CARDS).");
  bool denied = false;
  for (const auto& b : list.boards) {
    std::string line = "address " + std::to_string(b.address) + ": " + b.path + ", ";
    line += b.mayOpen ? "may be opened" : "cannot be opened (" + b.refusal + ")";
    line += b.driver.empty() ? ", driven by no copy of this program" : ", driven by " + b.driver;
    lines.push_back(line);
    denied = denied || b.refusal == kPermissionDenied;
  }
  if (list.enumerationFailed) lines.push_back("The USB HID devices could not be listed.");
  if (list.unidentified) lines.push_back("A HID device could not be identified; no board after it is opened.");
  if (list.boards.empty() && !list.enumerationFailed) lines.push_back("No K8055 board at the addresses 0 to 3.");
  if (denied) lines.push_back("On Linux, the udev rule in the README grants your user access to the board.");
  return lines;
}

}  // namespace brevant::tools

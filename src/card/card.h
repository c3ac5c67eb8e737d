#pragma once
// The card record that mirrors the board, the report exchanges and the
// card lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "card/hid_transport.h"
#include "card/inheriting_mutex.h"

namespace tamsel {

struct usb_K8055 {
  HidDevice* handle;
  std::int32_t address;
  std::uint8_t digOuts;
  std::int32_t out3;
  std::int32_t out4;
  std::uint8_t out7;
  std::uint8_t out8;
  std::uint8_t digIns;
  std::int32_t anaIn1;
  std::int32_t anaIn2;
  std::int32_t ctr1;
  std::int32_t ctr2;
};

extern usb_K8055 _card;

// Every exchange with the board after start-up, with the change of the
// record that goes with it, happens under this lock. Its holder inherits
// the priority of the run thread when that waits for it.
extern InheritingMutex mutCard;

class vk {
 public:
  static std::int32_t VK_Read();
  static std::int32_t VK_Write(std::int32_t code);
  static HidDevice* VK_Open(std::int32_t card);
};

// Without the card lock: waits until the board has an input report ready,
// so the VK_Read that follows under mutCard takes it without waiting for
// the board, and a step's report never waits behind a read that waits.
// False (nothing to read) when the card is closed or has no board, or the
// board did not answer; VK_Read would then fail too.
bool waitForInputReport();

// Fills a report from the record as it stands.
void buildOutputReport(std::int32_t code, Report& out);

// The window's closing report: under mutCard, digOuts := 0 and one code-5
// report; from then on every VK_Read and VK_Write refuses (-1), so that
// report is the last one the board receives.
void closeCard();
// True once closeCard or emergencyOff has run.
bool cardClosed();

// Prepares the all-off report that emergencyOff sends, from the record as
// it stands after the start-up reports; before this, emergencyOff does
// nothing.
void armEmergencyOff();
// For a process that is dying (a crash signal): marks the card closed, so
// every later VK_Read and VK_Write refuses, waits a little for a report
// already on its way, then writes the prepared all-off report straight to
// the device. Async-signal-safe; does nothing once the card is closed.
void emergencyOff() noexcept;

// Called once, at the first VK_Read, VK_Write or waitForInputReport that
// fails while the card is open: the board stopped answering (unplugged, or
// silent for a whole second). It runs on the exchanging thread, maybe under
// mutCard, so it must neither block nor take mutCard; never from a signal
// handler. Set it before the polling starts and clear it after the polling
// ended. Empty: nobody is told.
void onBoardStoppedAnswering(std::function<void()> handler);

// Why the last VK_Open that found a matching board failed to open it, and
// that board's path; empty when it did not happen.
struct OpenFailure {
  std::string path;
  std::string reason;
};
const OpenFailure& lastOpenFailure();

// Back to the zero-filled start state, without freeing the handle (tests).
void resetCardForTest();

}  // namespace tamsel

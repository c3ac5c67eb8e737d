#pragma once
// The card: the record that mirrors the board, the report exchanges and the
// card lock, in one object that the program makes and hands to the parts
// that talk to the board.

#include <atomic>
#include <cstdint>
#include <functional>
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

// Byte 1 of an output report: every command the program sends.
namespace command {
// The start-up's first two reports set the counters' debounce.
inline constexpr std::int32_t kDebounceCounter1 = 1;
inline constexpr std::int32_t kDebounceCounter2 = 2;
inline constexpr std::int32_t kResetCounter1 = 3;
inline constexpr std::int32_t kResetCounter2 = 4;
// Carries digOuts: the board's outputs equal it after the report.
inline constexpr std::int32_t kSetOutputs = 5;
}  // namespace command

// Fills a report from a record as it stands.
void buildOutputReport(const usb_K8055& record, std::int32_t code, Report& out);

// What the card's board is. A board's card lock inherits priority, and a
// dying process switches the board off. A simulation's board records what
// it is sent and has nothing to switch off, and the simulation's threads
// take turns, one at a time (its timers expire on the thread that sleeps
// on its clock): its card takes no lock, prepares no all-off report and
// counts no write for one.
enum class CardKind { Board, Simulation };

class Card {
 public:
  // The card on an opened board (null: none, every exchange refuses). It is
  // the process's live card, the one emergencyOff switches off, until it
  // goes; at most one lives at a time.
  explicit Card(HidDevice* board, std::int32_t address = 0, CardKind kind = CardKind::Board);
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // Finds the board with this address and opens it; null when none was
  // opened, and then, if one was found and would not open, `failure` says
  // which and why. The caller keeps the device for the whole run.
  static HidDevice* VK_Open(std::int32_t card, OpenFailure* failure = nullptr);

  // The exchanges: 0, or -1 when it failed or the card is closed. The
  // caller holds mutCard where other threads may exchange.
  std::int32_t VK_Read();
  std::int32_t VK_Write(std::int32_t code);

  // The named commands, each with the change of the record it makes; the
  // caller holds mutCard as for VK_Write.
  std::int32_t setOutputs(std::uint8_t digOuts);
  std::int32_t resetCounter(int counter);  // 1 or 2

  // Without the card lock: waits until the board has an input report ready,
  // so the VK_Read that follows under mutCard takes it without waiting for
  // the board, and a step's report never waits behind a read that waits.
  // False (nothing to read) when the card is closed or has no board, or the
  // board did not answer; VK_Read would then fail too.
  bool waitForInputReport();

  // The closing report: under mutCard, digOuts := 0 and one set-outputs
  // report; from then on every VK_Read and VK_Write refuses (-1), so that
  // report is the last one the board receives.
  void closeCard();
  // True once closeCard or emergencyOff has run.
  bool cardClosed() const { return closed_; }
  CardKind kind() const { return kind_; }

  // Prepares the all-off report that emergencyOff sends, from the record as
  // it stands after the start-up reports; before this, emergencyOff does
  // nothing. A simulation's card prepares none.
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

  // The record, as the board was last told and last read.
  usb_K8055 _card{};
  // Every exchange with the board after start-up, with the change of the
  // record that goes with it, happens under this lock. On a board its
  // holder inherits the priority of the run thread when that waits for it;
  // a simulation's is no lock.
  InheritingMutex mutCard;

 private:
  std::int32_t failed();

  const CardKind kind_;

  // Set under mutCard by closeCard, and without it by a dying process.
  std::atomic<bool> closed_ = false;
  // Writes between their check of `closed_` and their end.
  std::atomic<int> writesInFlight_ = 0;
  // The all-off report and its device, made before any crash can need them.
  Report emergencyReport_{};
  std::atomic<HidDevice*> emergencyDevice_ = nullptr;
  // Set while no exchange runs (before the polling starts, after it ended).
  std::function<void()> stoppedAnswering_;
  // The exchanges under mutCard and the wait without it may fail together.
  std::atomic<bool> toldStoppedAnswering_ = false;
};

// The crash guard's handler: emergencyOff on the live card, if there is one.
// Async-signal-safe.
void emergencyOff() noexcept;
// The live card, or null.
Card* liveCard();

}  // namespace tamsel

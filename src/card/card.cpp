#include "card/card.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "card/board.h"
#include "platform/signal_safe_sleep.h"

namespace tamsel {

usb_K8055 _card{};
InheritingMutex mutCard;

namespace {
// Set under mutCard by closeCard, and without it by a dying process.
std::atomic<bool> closed = false;
// Writes between their check of `closed` and their end.
std::atomic<int> writesInFlight = 0;
// The all-off report and its device, made before any crash can need them.
Report emergencyReport{};
std::atomic<HidDevice*> emergencyDevice = nullptr;
OpenFailure openFailure;
// Set while no exchange runs (before the polling starts, after it ended).
std::function<void()> stoppedAnswering;
// The exchanges under mutCard and the wait without it may fail together.
std::atomic<bool> toldStoppedAnswering = false;

// A failed exchange of an open card: the board stopped answering.
std::int32_t failed() {
  if (!closed && stoppedAnswering && !toldStoppedAnswering.exchange(true)) stoppedAnswering();
  return -1;
}

// Counted before the check of `closed`, so that emergencyOff, which sets it
// first, either sees the write coming or the write sees it closed.
struct WriteInFlight {
  WriteInFlight() { ++writesInFlight; }
  ~WriteInFlight() { --writesInFlight; }
};

}  // namespace

void buildOutputReport(std::int32_t code, Report& out) {
  out[0] = 0;
  out[1] = static_cast<std::uint8_t>(code & 0xFF);
  out[2] = _card.digOuts;
  out[3] = static_cast<std::uint8_t>(_card.out3 & 0xFF);
  out[4] = static_cast<std::uint8_t>(_card.out4 & 0xFF);
  out[5] = 0;
  out[6] = 0;
  out[7] = _card.out7;
  out[8] = _card.out8;
}

std::int32_t vk::VK_Read() {
  if (closed || _card.handle == nullptr) return -1;
  Report in{};
  if (!_card.handle->read(in)) return failed();
  _card.digIns = in[1];
  _card.anaIn1 = in[3];
  _card.anaIn2 = in[4];
  _card.ctr1 = in[6] * 256 + in[5];
  _card.ctr2 = in[8] * 256 + in[7];
  return 0;
}

bool waitForInputReport() {
  // The handle is set once at start-up, before any thread that polls.
  HidDevice* const device = _card.handle;
  if (closed || device == nullptr) return false;
  if (device->waitForReport()) return true;
  failed();
  return false;
}

std::int32_t vk::VK_Write(std::int32_t code) {
  const WriteInFlight counted;
  if (closed || _card.handle == nullptr) return -1;
  Report out;
  buildOutputReport(code, out);
  return _card.handle->write(out) ? 0 : failed();
}

HidDevice* vk::VK_Open(std::int32_t card) {
  if (card < 0 || card > 9) return nullptr;  // the product number takes one digit
  const auto product = productId(card);
  auto& t = transport();
  const auto devices = t.enumerate();
  if (!devices) return nullptr;
  for (const auto& d : *devices) {
    if (!d.identified) return nullptr;
    if (d.vendor != kVendorId || d.product != product) continue;
    std::string why;
    auto dev = t.open(d.path, &why);
    if (!dev) {
      openFailure = {d.path, why.empty() ? "it could not be opened" : why};
      return nullptr;
    }
    return dev.release();  // main keeps it for the whole run
  }
  return nullptr;
}

void closeCard() {
  std::lock_guard lock(mutCard);
  if (closed) return;
  _card.digOuts = 0;
  vk::VK_Write(5);
  closed = true;
}

bool cardClosed() { return closed; }

void armEmergencyOff() {
  std::lock_guard lock(mutCard);
  buildOutputReport(5, emergencyReport);
  emergencyReport[2] = 0;
  emergencyDevice = _card.handle;
}

void emergencyOff() noexcept {
  HidDevice* const device = emergencyDevice;
  if (device == nullptr || closed.exchange(true)) return;
  // A report already on its way lands first; not for long, as the dying
  // thread may be that writer itself.
  for (int waited = 0; waited < 100 && writesInFlight > 0; ++waited) brevant::platform::sleepOneMillisecond();
  device->emergencyWrite(emergencyReport);
}

void onBoardStoppedAnswering(std::function<void()> handler) {
  std::lock_guard lock(mutCard);
  stoppedAnswering = std::move(handler);
  toldStoppedAnswering = false;
}

const OpenFailure& lastOpenFailure() { return openFailure; }

void resetCardForTest() {
  std::lock_guard lock(mutCard);
  _card = usb_K8055{};
  closed = false;
  emergencyDevice = nullptr;
  openFailure = {};
  stoppedAnswering = nullptr;
  toldStoppedAnswering = false;
}

}  // namespace tamsel

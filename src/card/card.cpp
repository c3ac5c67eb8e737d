#include "card/card.h"

#include <cstring>
#include <utility>

#include "card/board.h"
#include "platform/signal_safe_sleep.h"

namespace tamsel {

namespace {
// The card a dying process switches off; set and cleared by the card itself.
std::atomic<Card*> liveCard_ = nullptr;

// Counted before the check of `closed_`, so that emergencyOff, which sets it
// first, either sees the write coming or the write sees it closed.
// Null: a card that no dying process switches off counts nothing.
struct WriteInFlight {
  explicit WriteInFlight(std::atomic<int>* n) : n_(n) {
    if (n_ != nullptr) ++*n_;
  }
  ~WriteInFlight() {
    if (n_ != nullptr) --*n_;
  }
  WriteInFlight(const WriteInFlight&) = delete;
  WriteInFlight& operator=(const WriteInFlight&) = delete;
  std::atomic<int>* const n_;
};

}  // namespace

void buildOutputReport(const usb_K8055& record, std::int32_t code, Report& out) {
  out[0] = 0;
  out[1] = static_cast<std::uint8_t>(code & 0xFF);
  out[2] = record.digOuts;
  out[3] = static_cast<std::uint8_t>(record.out3 & 0xFF);
  out[4] = static_cast<std::uint8_t>(record.out4 & 0xFF);
  out[5] = 0;
  out[6] = 0;
  out[7] = record.out7;
  out[8] = record.out8;
}

Card::Card(HidDevice* board, std::int32_t address, CardKind kind)
    : mutCard(kind == CardKind::Board ? Inheritance::Wanted : Inheritance::Unshared), kind_(kind) {
  _card.handle = board;
  _card.address = address;
  liveCard_ = this;
}

Card::~Card() {
  Card* self = this;
  liveCard_.compare_exchange_strong(self, nullptr);
}

// A failed exchange of an open card: the board stopped answering.
std::int32_t Card::failed() {
  if (!closed_ && stoppedAnswering_ && !toldStoppedAnswering_.exchange(true)) stoppedAnswering_();
  return -1;
}

std::int32_t Card::VK_Read() {
  if (closed_ || _card.handle == nullptr) return -1;
  Report in{};
  if (!_card.handle->read(in)) return failed();
  _card.digIns = in[1];
  _card.anaIn1 = in[3];
  _card.anaIn2 = in[4];
  _card.ctr1 = in[6] * 256 + in[5];
  _card.ctr2 = in[8] * 256 + in[7];
  return 0;
}

bool Card::waitForInputReport() {
  // The handle is set once, before any thread that polls.
  HidDevice* const device = _card.handle;
  if (closed_ || device == nullptr) return false;
  if (device->waitForReport()) return true;
  failed();
  return false;
}

std::int32_t Card::VK_Write(std::int32_t code) {
  const WriteInFlight counted(kind_ == CardKind::Board ? &writesInFlight_ : nullptr);
  if (closed_ || _card.handle == nullptr) return -1;
  Report out;
  buildOutputReport(_card, code, out);
  return _card.handle->write(out) ? 0 : failed();
}

std::int32_t Card::setOutputs(std::uint8_t digOuts) {
  _card.digOuts = digOuts;
  return VK_Write(command::kSetOutputs);
}

std::int32_t Card::resetCounter(int counter) {
  (counter == 1 ? _card.ctr1 : _card.ctr2) = 0;
  return VK_Write(counter == 1 ? command::kResetCounter1 : command::kResetCounter2);
}

HidDevice* Card::VK_Open(std::int32_t card, OpenFailure* failure) {
  if (card < 0 || card > 9) return nullptr;  // the product number takes one digit
  const auto product = productId(card);
  auto& t = transport();
  const auto devices = t.enumerate();
  if (!devices) return nullptr;
  for (const auto& d : *devices) {
    if (!d.identified) return nullptr;
    if (d.vendor != kVendorId || d.product != product) continue;
    OpenFailure why;
    auto dev = t.open(d.path, &why);
    if (!dev) {
      if (failure != nullptr) {
        *failure = std::move(why);
        failure->path = d.path;
        if (failure->reason.empty()) failure->reason = "it could not be opened";
      }
      return nullptr;
    }
    return dev.release();  // main keeps it for the whole run
  }
  return nullptr;
}

void Card::closeCard() {
  std::lock_guard lock(mutCard);
  if (closed_) return;
  setOutputs(0);
  closed_ = true;
}

void Card::armEmergencyOff() {
  if (kind_ != CardKind::Board) return;
  std::lock_guard lock(mutCard);
  buildOutputReport(_card, command::kSetOutputs, emergencyReport_);
  emergencyReport_[2] = 0;
  emergencyDevice_ = _card.handle;
}

void Card::emergencyOff() noexcept {
  HidDevice* const device = emergencyDevice_;
  if (device == nullptr || closed_.exchange(true)) return;
  // A report already on its way lands first; not for long, as the dying
  // thread may be that writer itself.
  for (int waited = 0; waited < 100 && writesInFlight_ > 0; ++waited) brevant::platform::sleepOneMillisecond();
  device->emergencyWrite(emergencyReport_);
}

void Card::onBoardStoppedAnswering(std::function<void()> handler) {
  std::lock_guard lock(mutCard);
  stoppedAnswering_ = std::move(handler);
  toldStoppedAnswering_ = false;
}

Card* liveCard() { return liveCard_.load(); }

void emergencyOff() noexcept {
  if (Card* card = liveCard_.load()) card->emergencyOff();
}

}  // namespace tamsel

#include "card/card.h"

#include <cstring>

#include "card/board.h"

namespace tamsel {

usb_K8055 _card{};
std::mutex mutCard;

namespace {
bool closed = false;  // guarded by mutCard
OpenFailure openFailure;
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
  if (!_card.handle->read(in)) return -1;
  _card.digIns = in[1];
  _card.anaIn1 = in[3];
  _card.anaIn2 = in[4];
  _card.ctr1 = in[6] * 256 + in[5];
  _card.ctr2 = in[8] * 256 + in[7];
  return 0;
}

std::int32_t vk::VK_Write(std::int32_t code) {
  if (closed || _card.handle == nullptr) return -1;
  Report out;
  buildOutputReport(code, out);
  return _card.handle->write(out) ? 0 : -1;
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

const OpenFailure& lastOpenFailure() { return openFailure; }

void resetCardForTest() {
  std::lock_guard lock(mutCard);
  _card = usb_K8055{};
  closed = false;
  openFailure = {};
}

}  // namespace tamsel

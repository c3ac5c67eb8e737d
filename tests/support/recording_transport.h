#pragma once
// A scripted HID transport for tests: a fixed device list, and boards that
// record every report written and answer reads from a script.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/hid_transport.h"

namespace testing_support {

using Bytes = std::vector<unsigned>;  // one report, byte 0 first

inline Bytes toBytes(const tamsel::Report& r) { return Bytes(r, r + tamsel::kReportSize); }

class RecordingDevice final : public tamsel::HidDevice {
 public:
  bool write(const tamsel::Report& r) override {
    std::lock_guard lock(mutex_);
    if (failWrites) return false;
    written_.push_back(toBytes(r));
    return true;
  }
  bool read(tamsel::Report& r) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (failReads || reports_.empty()) return false;
    const Bytes b = reports_.front();
    if (reports_.size() > 1) reports_.pop_front();  // the last one repeats
    for (std::size_t i = 0; i < tamsel::kReportSize; ++i) r[i] = static_cast<std::uint8_t>(b[i]);
    return true;
  }
  void queueRead(Bytes b) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(b));
  }
  std::vector<Bytes> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    written_.clear();
  }

  bool failWrites = false;  // set before other threads run
  bool failReads = false;

 private:
  mutable std::mutex mutex_;
  std::vector<Bytes> written_;
  std::deque<Bytes> reports_;
  int reads_ = 0;
};

// Puts a RecordingDevice into tamsel::_card as the open board, with the
// start-up values of the record (out7, out8 16), and restores a zero record
// afterwards.
class CardFixture {
 public:
  explicit CardFixture(int address = 0) {
    tamsel::resetCardForTest();
    tamsel::_card.handle = &device;
    tamsel::_card.address = address;
    tamsel::_card.out7 = 16;
    tamsel::_card.out8 = 16;
  }
  ~CardFixture() { tamsel::resetCardForTest(); }
  RecordingDevice device;
};

// A transport with a fixed list; open() fails for the paths in `refused`.
class ScriptedTransport final : public tamsel::HidTransport {
 public:
  std::optional<std::vector<tamsel::HidDeviceInfo>> enumerate() override {
    ++enumerations;
    if (enumerationFails) return std::nullopt;
    return devices;
  }
  std::unique_ptr<tamsel::HidDevice> open(const std::string& path, std::string* why) override {
    opened.push_back(path);
    for (const auto& r : refused)
      if (r == path) {
        if (why != nullptr) *why = "permission denied";
        return nullptr;
      }
    return std::make_unique<RecordingDevice>();
  }

  std::vector<tamsel::HidDeviceInfo> devices;
  std::vector<std::string> refused;
  bool enumerationFails = false;
  std::vector<std::string> opened;
  int enumerations = 0;
};

}  // namespace testing_support

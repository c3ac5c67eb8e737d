#pragma once
// A scripted HID transport for tests: a fixed device list, and boards that
// record every report written and answer reads from a script.

#include <chrono>
#include <condition_variable>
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
    log_.push_back("write");
    return true;
  }
  bool read(tamsel::Report& r) override {
    std::unique_lock lock(mutex_);
    if (gated_) {
      // As the board: a read waits for the next report to arrive.
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return arrived_ > 0; });
      --waiting_;
      --arrived_;
    }
    ++reads_;
    log_.push_back("read");
    if (failReads || reports_.empty()) return false;
    const Bytes b = reports_.front();
    if (reports_.size() > 1) reports_.pop_front();  // the last one repeats
    for (std::size_t i = 0; i < tamsel::kReportSize; ++i) r[i] = static_cast<std::uint8_t>(b[i]);
    return true;
  }
  // Waits like a gated read, but leaves the report for the read.
  bool waitForReport() override {
    std::unique_lock lock(mutex_);
    if (!gated_) return true;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return arrived_ > 0; });
    --waiting_;
    return !failReads;
  }

  // From now on reads and waits block until reportArrives(), so a test can
  // hold a read in its wait for the board.
  void gateReports() {
    std::lock_guard lock(mutex_);
    gated_ = true;
  }
  void reportArrives() {
    {
      std::lock_guard lock(mutex_);
      ++arrived_;
    }
    changed_.notify_all();
  }
  // Until some read or wait is blocked for a report (at most a guard time).
  bool waitUntilWaiting() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ > 0; });
  }
  // "read" and "write", in the order the board saw them.
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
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
  std::condition_variable changed_;
  bool gated_ = false;
  int arrived_ = 0;  // reports arrived and not yet read
  int waiting_ = 0;
  std::vector<std::string> log_;
};

// The device before the card that holds it.
struct RecordedBoard {
  RecordingDevice device;
};

// A card on a RecordingDevice, with the start-up values of the record
// (out7, out8 16); the process's live card while it lasts.
class CardFixture : public RecordedBoard, public tamsel::Card {
 public:
  explicit CardFixture(int address = 0) : tamsel::Card(&device, address) {
    _card.out7 = 16;
    _card.out8 = 16;
  }
};

// A transport with a fixed list; open() fails for the paths in `refused`.
class ScriptedTransport final : public tamsel::HidTransport {
 public:
  std::optional<std::vector<tamsel::HidDeviceInfo>> enumerate() override {
    ++enumerations;
    if (enumerationFails) return std::nullopt;
    return devices;
  }
  std::unique_ptr<tamsel::HidDevice> open(const std::string& path, tamsel::OpenFailure* why) override {
    opened.push_back(path);
    for (const auto& r : refused)
      if (r == path) {
        if (why != nullptr) *why = {{}, refusal, refusalReason};
        return nullptr;
      }
    return std::make_unique<RecordingDevice>();
  }

  std::vector<tamsel::HidDeviceInfo> devices;
  std::vector<std::string> refused;
  tamsel::OpenError refusal = tamsel::OpenError::PermissionDenied;
  std::string refusalReason = "permission denied";
  bool enumerationFails = false;
  std::vector<std::string> opened;
  int enumerations = 0;
};

}  // namespace testing_support

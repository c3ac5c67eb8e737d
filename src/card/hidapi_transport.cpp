// Real boards through hidapi (hidraw on Linux).

#include <hidapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <utility>

#include "card/exclusive_node.h"
#include "card/hid_transport.h"
#include "card/newest_report.h"

namespace tamsel {
namespace {

std::string narrow(const wchar_t* w) {
  if (w == nullptr) return {};
  std::string s;
  for (; *w != 0; ++w) s.push_back(*w < 128 ? static_cast<char>(*w) : '?');
  return s;
}

// Why hid_open_path failed, given its errno. A refusal by the node's
// permissions is told in fixed words, whatever language the C library
// speaks.
OpenFailure openFailure(int error) {
  if (error == EACCES || error == EPERM) return {{}, OpenError::PermissionDenied, "permission denied"};
  std::string reason = narrow(hid_error(nullptr));
  if (error != 0) {
    if (!reason.empty()) reason += ": ";
    reason += std::strerror(error);
  }
  return {{}, OpenError::Other, reason};
}

// One hid_read_timeout, as readNewestReport wants it.
struct HidRead {
  hid_device* dev;
  int operator()(unsigned char* buffer, std::size_t size, int ms) const {
    return hid_read_timeout(dev, buffer, size, ms);
  }
};

class HidapiDevice final : public HidDevice {
 public:
  HidapiDevice(hid_device* dev, ExclusiveNode held) : dev_(dev), held_(std::move(held)) {}
  ~HidapiDevice() override { hid_close(dev_); }

  bool write(const Report& report) override {
    // hidapi takes the report ID as the first byte, as our byte 0.
    return hid_write(dev_, report, kReportSize) >= 0;
  }

  bool emergencyWrite(const Report& report) noexcept override {
    // hidraw takes a report as one write(2), exactly as hid_write passes it.
    if (const auto written = held_.writeRaw(report, kReportSize)) return *written;
    return HidDevice::emergencyWrite(report);
  }

  bool waitForReport() override {
    Report newest{};
    std::lock_guard io(ioMutex_);
    if (readNewestReport(hidRead(), newest + 1, kReportSize - 1, kLongestWaitMs) <= 0) return false;
    std::lock_guard lock(stashMutex_);
    std::memcpy(stash_, newest, kReportSize);
    stashed_ = true;
    return true;
  }

  bool read(Report& report) override {
    // Unnumbered input reports come without the report ID: keep bytes 1..8.
    Report newest{};
    int n = 0;
    std::unique_lock io(ioMutex_, std::try_to_lock);
    if (io.owns_lock()) {
      // Anything newer than a waited-for report, without waiting.
      n = readNewestReport(hidRead(), newest + 1, kReportSize - 1, 0);
      if (n < 0) return false;
    }
    if (n == 0 && takeStash(newest)) n = 1;
    if (n == 0) {
      // Nothing waited for: wait here, as a plain read does.
      if (!io.owns_lock()) io.lock();
      n = readNewestReport(hidRead(), newest + 1, kReportSize - 1, kLongestWaitMs);
    }
    if (n <= 0) return false;
    std::memcpy(report, newest, kReportSize);
    return true;
  }

 private:
  // Nothing for a whole second means the board has stopped answering: a
  // failed read, rather than a poll that waits for ever.
  static constexpr int kLongestWaitMs = 1000;

  HidRead hidRead() const { return HidRead{dev_}; }
  bool takeStash(Report& out) {
    std::lock_guard lock(stashMutex_);
    if (!stashed_) return false;
    std::memcpy(out, stash_, kReportSize);
    stashed_ = false;
    return true;
  }

  hid_device* dev_;
  std::mutex ioMutex_;     // one hidapi call at a time on dev_
  std::mutex stashMutex_;  // guards stash_ and stashed_
  Report stash_{};         // the report a wait took, for the next read
  bool stashed_ = false;
  ExclusiveNode held_;  // let go after the device is closed
};

class HidapiTransport final : public HidTransport {
 public:
  HidapiTransport() { ok_ = hid_init() == 0; }
  ~HidapiTransport() override {
    if (ok_) hid_exit();
  }

  std::optional<std::vector<HidDeviceInfo>> enumerate() override {
    if (!ok_) return std::nullopt;
    std::vector<HidDeviceInfo> out;
    hid_device_info* list = hid_enumerate(0, 0);
    for (auto* d = list; d != nullptr; d = d->next) {
      HidDeviceInfo info;
      info.path = d->path != nullptr ? d->path : "";
      info.vendor = d->vendor_id;
      info.product = d->product_id;
      info.identified = d->path != nullptr;
      out.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return out;
  }

  std::unique_ptr<HidDevice> open(const std::string& path, OpenFailure* why) override {
    ExclusiveNode held;
    if (!held.take(path)) {
      if (why != nullptr) *why = {{}, OpenError::InUse, "in use by another program"};
      return nullptr;
    }
    errno = 0;
    hid_device* dev = hid_open_path(path.c_str());
    if (dev == nullptr) {
      const int error = errno;  // before hid_error can change it
      if (why != nullptr) *why = openFailure(error);
      return nullptr;
    }
    return std::make_unique<HidapiDevice>(dev, std::move(held));
  }

 private:
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<HidTransport> makeHidapiTransport() { return std::make_unique<HidapiTransport>(); }

}  // namespace tamsel

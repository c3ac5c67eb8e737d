#pragma once
// The HID layer under tamsel::Card: what a platform's HID library gives us,
// and nothing more. Real boards come through hidapi, the emulated board
// through the same interface.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamsel {

constexpr std::size_t kReportSize = 9;  // byte 0 is the report ID (always 0)
using Report = std::uint8_t[kReportSize];

struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  // False when the platform listed the interface but could not tell its
  // identity; the search ends there.
  bool identified = true;
};

// Why a board that was found would not open.
enum class OpenError {
  InUse,             // another program holds it
  PermissionDenied,  // the device node's permissions refuse us
  Other,
};

struct OpenFailure {
  std::string path;
  OpenError error = OpenError::Other;
  std::string reason;  // a few words for the user
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // One whole output report, byte 0 being the report ID.
  virtual bool write(const Report& report) = 0;
  // Blocks until one whole input report is there; byte 0 is the report ID.
  virtual bool read(Report& report) = 0;
  // Blocks until a read would find an input report at once, without taking
  // it; false when the device failed or stopped answering. May run beside
  // read and write on other threads. Where a device cannot tell, true at
  // once, and read waits as before.
  virtual bool waitForReport() { return true; }
  // The last report of a dying process, from a signal handler: no lock, no
  // allocation, no stdio. Where a device cannot do that, the normal write
  // is the best there is.
  virtual bool emergencyWrite(const Report& report) noexcept {
    try {
      return write(report);
    } catch (...) {
      return false;
    }
  }
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;
  // The present HID interfaces in the platform's order; nullopt when the
  // enumeration itself failed.
  virtual std::optional<std::vector<HidDeviceInfo>> enumerate() = 0;
  // Opens one interface for reading and writing; on failure returns null
  // and, when `why` is given, sets its error and reason.
  virtual std::unique_ptr<HidDevice> open(const std::string& path, OpenFailure* why) = 0;
};

std::unique_ptr<HidTransport> makeHidapiTransport();

// The transport in use: the emulated board when BREVANT_EMULATED_CARDS is
// set in the environment, hidapi otherwise. Chosen on first use.
HidTransport& transport();
// Replaces the transport (tests); null goes back to the environment's choice.
void setTransport(std::unique_ptr<HidTransport> t);

}  // namespace tamsel

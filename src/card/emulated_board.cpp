/*
 * Simulates HID boards behind the HidTransport and HidDevice interfaces. The transport parses the
 * card list once, lists those cards while the control file leaves them present, and turns a listed
 * path back into a device. A device keeps its outputs, counters and input settings under its own
 * mutex: a write changes them, and a later read answers from them or from values fixed by the
 * control file. Devices of one transport share one trace of the reports they accept and deliver.
 */
#include "card/emulated_board.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "card/board.h"
#include "card/emulated_board_files.h"

namespace tamsel {
namespace {

using Clock = std::chrono::steady_clock;

struct CardEntry {
  int address = 0;
  bool busy = false;
};

// Items that are not a single digit before the colon are skipped, spaces included: "1,3:busy,12"
// gives card 1 free and card 3 busy, and drops 12. Duplicates stay as separate entries, and an
// empty text gives no cards.
std::vector<CardEntry> parseCards(const std::string& text) {
  std::vector<CardEntry> cards;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    CardEntry e;
    const auto colon = item.find(':');
    const std::string num = item.substr(0, colon);
    if (num.size() != 1 || num[0] < '0' || num[0] > '9') continue;
    e.address = num[0] - '0';
    e.busy = colon != std::string::npos && item.substr(colon + 1) == "busy";
    cards.push_back(e);
  }
  return cards;
}

// The trace is shared by every board of the process; one whole line per write.
class Trace {
 public:
  // The file is opened twice: stdio serves normal lines, while raw_ must already be open when a
  // signal arrives. An empty path leaves both closed, and recording then does nothing.
  explicit Trace(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "a");
    raw_.open(path);
  }
  ~Trace() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // The same line as record, from a signal handler: formatted by hand and
  // appended with one write(2), past any line another thread is writing.
  bool recordFromSignal(int address, const Report& r) noexcept {
    if (!SignalSafeAppend::available()) {
      record(address, "OUT", r);
      return true;
    }
    // Without a trace there is nothing to append, which counts as success.
    if (!raw_.isOpen()) return true;
    // Enough room: at most 20 digits of time, a one-digit address, " OUT", nine bytes of three
    // characters each, a space and the newline make 54.
    char line[96];
    std::size_t n = 0;
    const auto put = [&](char c) { line[n++] = c; };
    // The digits come out lowest first, so they are stored and then emitted backwards. The do loop
    // runs at least once, so zero still prints as "0".
    const auto putDecimal = [&](unsigned long long v) {
      char digits[24];
      std::size_t k = 0;
      do digits[k++] = static_cast<char>('0' + v % 10);
      while ((v /= 10) != 0);
      while (k > 0) put(digits[--k]);
    };
    putDecimal(SignalSafeAppend::wallMicros());
    put(' ');
    putDecimal(static_cast<unsigned long long>(address));
    for (const char c : {' ', 'O', 'U', 'T'}) put(c);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < kReportSize; ++i) {
      put(' ');
      put(kHex[r[i] >> 4]);
      put(kHex[r[i] & 0xF]);
    }
    put('\n');
    return raw_.append(line, n);
  }
  void record(int address, const char* dir, const Report& r) {
    if (file_ == nullptr) return;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char line[96];
    std::snprintf(line, sizeof line, "%lld %d %s %02X %02X %02X %02X %02X %02X %02X %02X %02X\n",
                  static_cast<long long>(micros), address, dir, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    // Writing and flushing under one lock keeps lines whole and puts each in the file at once. The
    // time was taken before the lock, so lines of two threads may land slightly out of time order.
    std::lock_guard lock(mutex_);
    std::fputs(line, file_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  SignalSafeAppend raw_;  // the same file, for recordFromSignal
};

// The whole string must be a number: "12x" is refused. Base 0 lets the prefix choose, so "0x10"
// gives 16 and "010" gives 8. `out` may be changed even when the result is false.
bool parseNumber(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 0);  // decimal or 0x-hex
  return end != nullptr && *end == '\0';
}

class EmulatedDevice final : public HidDevice {
 public:
  EmulatedDevice(int address, std::shared_ptr<Trace> trace, std::string control)
      : address_(address), trace_(std::move(trace)), control_(std::move(control)), opened_(Clock::now()) {}

  bool write(const Report& r) override {
    std::lock_guard lock(mutex_);
    pollControl();
    // An unplugged board refuses before anything changes, so the failed report leaves neither a
    // state change nor a trace line.
    if (unplugged_) return false;
    switch (r[1]) {
      // Codes 1 and 2 set the counters' debounce times: an emulated input
      // never bounces, so they change nothing here.
      case 3:
        counter1_ = 0;
        break;
      case 4:
        counter2_ = 0;
        break;
      case 5:
        setOutputs(r[2]);
        break;
      default:
        break;
    }
    trace_->record(address_, "OUT", r);
    return true;
  }

  // Only the trace: the emulated outputs end with the process.
  bool emergencyWrite(const Report& r) noexcept override {
    // Read without mutex_, since the thread that the signal interrupted may be holding it.
    if (unplugged_) return false;
    return trace_->recordFromSignal(address_, r);
  }

  // Sleeps before taking the lock, so a write from another thread is not held up for the interval.
  // Each success leaves one count in ready_, which lets one later read skip its own sleep.
  bool waitForReport() override {
    std::this_thread::sleep_for(kReportInterval);
    std::lock_guard lock(mutex_);
    pollControl();
    if (unplugged_) return false;
    ++ready_;
    return true;
  }

  bool read(Report& r) override {
    // A report that a wait saw coming is there at once, and the wait has
    // just looked at the control file.
    const bool seen = takeReady();
    if (!seen) std::this_thread::sleep_for(kReportInterval);
    std::lock_guard lock(mutex_);
    if (!seen) pollControl();
    if (unplugged_) return false;
    // The layout matches what Card::VK_Read takes apart: digital inputs in byte 1, analogue values
    // in 3 and 4, counters from 5 and 7.
    r[0] = 0;
    r[2] = 0;
    if (fixed_) {
      r[1] = fixedDigital_;
      r[3] = fixedAna1_;
      r[4] = fixedAna2_;
      putCounter(r, 5, fixedCtr1_);
      putCounter(r, 7, fixedCtr2_);
    } else {
      const double t = std::chrono::duration<double>(Clock::now() - opened_).count();
      // In loopback the inputs follow the last outputs written, while the analogue values depend
      // only on the time since the device was opened.
      r[1] = digitalInputs(outputs_);
      r[3] = triangle(t, 10.0);
      r[4] = triangle(t, 20.0);
      putCounter(r, 5, counter1_);
      putCounter(r, 7, counter2_);
    }
    trace_->record(address_, "IN", r);
    return true;
  }

 private:
  // A report interval of the real board is a couple of milliseconds.
  static constexpr std::chrono::milliseconds kReportInterval{2};

  bool takeReady() {
    std::lock_guard lock(mutex_);
    if (ready_ == 0) return false;
    --ready_;
    return true;
  }

  // Inputs 1 to 5 are wired back to outputs 1 to 5, in the input bit order.
  static std::uint8_t digitalInputs(std::uint8_t outs) {
    std::uint8_t d = 0;
    for (std::size_t i = 0; i < kInputBits.size(); ++i)
      if (outs & (1u << i)) d |= static_cast<std::uint8_t>(1u << kInputBits[i]);
    return d;
  }

  // Rises from 0 to 255 in the first half of the period and falls back in the second. With period
  // 10, t = 2.5 and t = 7.5 both give 0.5 * 255 + 0.5 = 128, and t = 5 gives 255.
  static std::uint8_t triangle(double t, double period) {
    const double phase = t - period * static_cast<long long>(t / period);
    const double half = period / 2;
    const double v = phase < half ? phase / half : (period - phase) / half;
    return static_cast<std::uint8_t>(v * 255.0 + 0.5);
  }

  // Low byte first: 0x1234 is stored as 0x34, then 0x12.
  static void putCounter(Report& r, int at, unsigned value) {
    r[at] = static_cast<std::uint8_t>(value & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  }

  void setOutputs(std::uint8_t outs) {
    // Only outputs going from off to on count: from 0x01 to 0x03 just counter 2 advances, and
    // repeating 0x03 counts nothing. The mask wraps the counters from 65535 to 0, as the report
    // has two bytes for each.
    const std::uint8_t rising = static_cast<std::uint8_t>(outs & ~outputs_);
    if (rising & 0x01) counter1_ = (counter1_ + 1) & 0xFFFF;
    if (rising & 0x02) counter2_ = (counter2_ + 1) & 0xFFFF;
    outputs_ = outs;
  }

  // Re-reads the control file when its size or modification time changed.
  void pollControl() {
    if (control_.empty()) return;
    long long size = 0, mtime = 0;
    if (!fileStamp(control_, size, mtime)) return;
    if (size == controlSize_ && mtime == controlMtime_) return;
    controlSize_ = size;
    controlMtime_ = mtime;
    // Back to the defaults first, so the file's content alone decides: deleting an "inputs" line
    // returns the board to loopback. Outputs and counters are kept.
    fixed_ = false;
    unplugged_ = false;
    std::ifstream in(control_);
    std::string line;
    while (std::getline(in, line)) applyControl(line);
  }

  void applyControl(const std::string& line) {
    std::stringstream words(line);
    std::string cmd;
    words >> cmd;
    if (cmd == "unplug") {
      unplugged_ = true;
    } else if (cmd == "plug") {
      unplugged_ = false;
    } else if (cmd == "loopback") {
      fixed_ = false;
      unplugged_ = false;
    } else if (cmd == "inputs") {
      std::string w[5];
      long v[5];
      // All five values are parsed before a member changes, so an incomplete line leaves the
      // inputs as they were.
      for (int i = 0; i < 5; ++i)
        if (!(words >> w[i]) || !parseNumber(w[i], v[i])) return;
      fixed_ = true;
      // Only the low bits are kept: 300 becomes 44 in a byte, and counters are cut to 16 bits.
      fixedDigital_ = static_cast<std::uint8_t>(v[0]);
      fixedAna1_ = static_cast<std::uint8_t>(v[1]);
      fixedAna2_ = static_cast<std::uint8_t>(v[2]);
      fixedCtr1_ = static_cast<unsigned>(v[3]) & 0xFFFF;
      fixedCtr2_ = static_cast<unsigned>(v[4]) & 0xFFFF;
    }
  }

  const int address_;
  std::shared_ptr<Trace> trace_;
  const std::string control_;
  const Clock::time_point opened_;

  std::mutex mutex_;
  std::uint8_t outputs_ = 0;
  int ready_ = 0;  // reports that waits saw arrive and no read has taken
  unsigned counter1_ = 0, counter2_ = 0;
  std::atomic<bool> unplugged_ = false;  // also read by emergencyWrite, without the lock
  bool fixed_ = false;
  std::uint8_t fixedDigital_ = 0, fixedAna1_ = 0, fixedAna2_ = 0;
  unsigned fixedCtr1_ = 0, fixedCtr2_ = 0;
  // No real size is -1, so the first stamp obtained differs and the file is applied.
  long long controlSize_ = -1, controlMtime_ = -1;
};

class EmulatedTransport final : public HidTransport {
 public:
  explicit EmulatedTransport(const EmulatorConfig& c)
      : cards_(parseCards(c.cards)), trace_(std::make_shared<Trace>(c.trace)), control_(c.control) {}

  std::optional<std::vector<HidDeviceInfo>> enumerate() override {
    std::vector<HidDeviceInfo> out;
    // An empty list, not an empty optional: the enumeration itself worked and found no board.
    if (!present()) return out;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
      HidDeviceInfo d;
      // The path carries the position in cards_, not the address, so two entries with the same
      // address remain distinct; open turns it back into the index.
      d.path = "emulated:" + std::to_string(i);
      d.vendor = kVendorId;
      d.product = productId(cards_[i].address);
      out.push_back(d);
    }
    return out;
  }

  std::unique_ptr<HidDevice> open(const std::string& path, OpenFailure* why) override {
    const std::string prefix = "emulated:";
    // Starts out of range, so a path without the prefix is refused below.
    std::size_t i = cards_.size();
    if (path.rfind(prefix, 0) == 0) i = std::strtoul(path.c_str() + prefix.size(), nullptr, 10);
    if (i >= cards_.size()) {
      if (why != nullptr) *why = {{}, OpenError::Other, "no such emulated board"};
      return nullptr;
    }
    // Checked again because the control file may have changed since the board was listed.
    if (!present()) {
      if (why != nullptr) *why = {{}, OpenError::Other, "no such emulated board"};
      return nullptr;
    }
    // A busy board is listed all the same and refuses only here, so callers can tell "in use" from
    // "not found".
    if (cards_[i].busy) {
      if (why != nullptr) *why = {{}, OpenError::InUse, "held open by another program"};
      return nullptr;
    }
    // Every open makes a fresh device, with outputs off, counters at zero and the analogue waves
    // starting over.
    return std::make_unique<EmulatedDevice>(cards_[i].address, trace_, control_);
  }

 private:
  // A board that is absent or unplugged is not on the bus: it is not listed,
  // so a program that waits for it sees it appear with the next plug.
  bool present() const {
    if (control_.empty()) return true;
    std::ifstream in(control_);
    bool on = true;
    for (std::string line; std::getline(in, line);) {
      std::stringstream words(line);
      std::string cmd;
      words >> cmd;
      if (cmd == "absent" || cmd == "unplug") on = false;
      if (cmd == "plug" || cmd == "loopback") on = true;
    }
    return on;
  }

  std::vector<CardEntry> cards_;
  // Shared with the devices, so the trace stays open until the last of them is gone, even after
  // the transport.
  std::shared_ptr<Trace> trace_;
  std::string control_;
};

}  // namespace

std::unique_ptr<HidTransport> makeEmulatedTransport(const EmulatorConfig& config) {
  return std::make_unique<EmulatedTransport>(config);
}

}  // namespace tamsel

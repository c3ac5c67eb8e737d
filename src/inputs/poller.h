#pragma once
// Input polling: at every period the poll's own thread reads the board, has the
// reading shown and writes the input log file. Also the "Inputs" page's
// logic: the poll interval, the counter resets and the log folder.
//
// The window and brevant-run both use it; they differ only in InputShow:
//
//   // window (UI thread):
//   InputPoller poller(timers, showOnWindow(uiCall, delFunct5(...InputLights...)),
//                      settings._InputPollTime, settings._LogfilePath);
//   poller.start();                    // shows and writes once, then polls
//   ...                                // handlers call resetCounter, setPollInterval, setLogFolder
//   poller.stop(); card.closeCard();  // at closing, in this order
//
//   // brevant-run: nothing shown, every successful read written
//   InputPoller poller(timers, showNothing(), settings._InputPollTime, settings._LogfilePath);

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "inputs/input_display.h"
#include "inputs/reading.h"
#include "platform/timer.h"
#include "platform/ui_call.h"

namespace brevant {

// The poll interval's range in ms, for the settings file and the window's
// box alike.
inline constexpr std::int32_t kMinPollTime = 100;
inline constexpr std::int32_t kMaxPollTime = 999999;

// Where readings are shown.
struct InputShow {
  // InputLights, on the UI thread: start() and the counter resets call it
  // directly, the resets while holding mutCard (so it must not take it).
  // Empty: nothing is shown.
  delFunct5 here;
  // On a tick's pool thread: returns once the reading has been shown, or
  // false when it could not be (that tick then writes nothing). Empty:
  // nothing is shown and every successful read is written.
  std::function<bool(const InputReading&)> fromTick;
};

// The window's: `inputLights` sets the labels, on the UI thread; ticks hand
// it over through ui.call, and show nothing once the card is closed.
InputShow showOnWindow(tamsel::Card& card, platform::UiCall& ui, delFunct5 inputLights);
// brevant-run's.
InputShow showNothing();

class InputPoller {
 public:
  // Makes the repeating timer tmrDoInputs, not started. pollTime is in ms
  // (brought into kMinPollTime..kMaxPollTime); logFolder is the folder of the log file.
  InputPoller(tamsel::Card& card, platform::TimerFactory& timers, InputShow show, std::int32_t pollTime,
              std::string logFolder);
  // Destroy only once no tick can run any more (after the timer factory's
  // shutdown()).
  ~InputPoller();
  InputPoller(const InputPoller&) = delete;
  InputPoller& operator=(const InputPoller&) = delete;

  // Shows (through show.here) and writes the reading the card record holds
  // now, then polls every inputPollTime() ms; the first tick comes one
  // period later.
  void start();
  // From its return on, no tick reads, shows or writes anything, and the
  // counter resets do nothing. Call it just before the closing report
  // (Card::closeCard), which alone already stops reads and shows.
  void stop();

  // One poll tick; tmrDoInputs calls it on a pool thread. Wait for the
  // board's report without the lock, read it under mutCard, show, then
  // write the log file. A failed read or a reading
  // that could not be shown ends the tick quietly.
  void tmrDoInputsElapsed();

  // UI thread. The new period is in force at once: on a running timer the
  // countdown starts again now.
  void setPollInterval(std::int32_t value);
  // UI thread. Counter n (1 or 2; any other does nothing) := 0 and its
  // reset report, then show and write the record's values, and hold
  // mutCard 100 ms more so no read comes before the board has reset it.
  void resetCounter(int counter);
  // UI thread, with the folder dialog's outcome: the chosen folder, or
  // nothing when it was cancelled. Used from the next write on. A folder
  // whose name holds CR or LF is refused like a cancel: the settings file
  // keeps one value per line.
  void setLogFolder(const std::optional<std::string>& chosen);

  // The two settings as they stand, for the settings file at closing.
  std::int32_t inputPollTime() const;
  std::string logfilePath() const;

 private:
  void showHere(const InputReading& r) const;
  void write(std::int32_t address, const InputReading& r);

  tamsel::Card& card_;
  InputShow show_;
  std::int32_t _InputPollTime;
  mutable std::mutex pathMutex_;  // _LogfilePath: set on the UI thread, read by ticks
  std::string _LogfilePath;
  std::atomic<bool> stopped_{false};
  std::mutex writeGate_;  // held by a tick's write, so stop() waits for it
  std::unique_ptr<platform::Timer> tmrDoInputs;
};

}  // namespace brevant

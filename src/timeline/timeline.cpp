#include "timeline/timeline.h"

#include <cstring>
#include <utility>
#include <vector>

#include "app/core/program.h"
#include "card/card.h"
#include "platform/event_queue.h"
#include "timeline/simulated_time.h"

namespace brevant::timeline {

namespace {

// The board of a simulation: once the run has begun, each report it
// receives goes to the sink at once, with the virtual time.
class RecordingBoard final : public tamsel::HidDevice {
 public:
  RecordingBoard(const SimulatedTime& time, const TimelineSink& sink) : time_(time), sink_(sink) {
    report_.kind = TimelineEvent::Report;
  }
  void startRecording() { recording_ = true; }

  bool write(const tamsel::Report& r) override {
    if (!recording_) return true;  // the start-up reports, the same for every file
    // One event filled in again for each report: a day has millions.
    report_.at = time_.now();
    std::memcpy(report_.report.data(), r, tamsel::kReportSize);
    sink_(report_);
    return true;
  }
  bool read(tamsel::Report& r) override {
    std::fill(r, r + tamsel::kReportSize, std::uint8_t{0});
    return true;
  }

 private:
  const SimulatedTime& time_;
  const TimelineSink& sink_;
  TimelineEvent report_;
  bool recording_ = false;
};

}  // namespace

TimelineResult playTimeline(const std::filesystem::path& file, const LocaleForms& locale,
                            const TimelineOptions& options, const TimelineSink& sink,
                            const std::optional<LocalDay>& date) {
  TimelineResult result;
  const LocalDay* day = date ? &*date : nullptr;
  const Ticks start = day ? day->elapsedAt(0, options.from) : options.from;
  SimulatedTime time(start, day);
  if (options.length) {
    time.endAt(start + *options.length);
  } else if (options.byClock) {
    // A day of the clock: 23 or 25 hours on a night that changes the offset.
    time.endAt(day ? day->elapsedAt(1, options.from) : start + platform::kDay);
  } else {
    time.endAt(start + kTimerRunLimit);
  }

  RecordingBoard board(time, sink);
  platform::EventQueue events;
  const std::vector<int>* lines = nullptr;  // each step's file line, once loaded

  ProgramSinks sinks;
  sinks.post = [&events](std::function<void()> fn) { events.post(std::move(fn)); };
  sinks.stepFired = [&](std::size_t index, const Action& step) {
    TimelineEvent e;
    e.kind = TimelineEvent::Step;
    e.at = time.now();
    e.index = index;
    e.line = index < lines->size() ? (*lines)[index] : 0;
    e.action = step;
    sink(e);
  };
  // No poll, no input log, no lock file: the poller is made but never started.
  Program program(&board, 0, Settings{}, std::move(sinks), time.makeClock(), time.makeTimers(),
                  tamsel::CardKind::Simulation);

  result.load = program.load(file, locale, Pipes::ReadToEnd);
  if (!result.load.table) return result;
  lines = &result.load.stepLines;

  board.startRecording();
  result.start = time.now();
  if (options.byClock) {
    program.runByClock();
  } else {
    program.runByTimer();
  }
  events.runUntil([&] { return program.sequencer().state() == RunState::Loaded; });
  program.waitForClosers();
  result.end = time.now();

  TimelineEvent e;
  e.kind = TimelineEvent::End;
  e.at = result.end;
  e.end = program.sequencer().lastRunEnd();
  sink(e);
  return result;
}

}  // namespace brevant::timeline

#include "timeline/timeline.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/program.h"
#include "card/card.h"
#include "platform/event_queue.h"
#include "timeline/simulated_time.h"

namespace brevant::timeline {

namespace {

// The board of a simulation: it hands every report it receives, with the
// virtual time, to the sink once the run has begun.
class RecordingBoard final : public tamsel::HidDevice {
 public:
  RecordingBoard(const SimulatedTime& time, const TimelineSink& sink) : time_(time), sink_(sink) {}
  void startRecording() { recording_ = true; }

  bool write(const tamsel::Report& r) override {
    if (!recording_) return true;  // the start-up reports, the same for every file
    TimelineEvent e;
    e.kind = TimelineEvent::Report;
    e.at = time_.now();
    std::copy(r, r + tamsel::kReportSize, e.report.begin());
    sink_(e);
    return true;
  }
  bool read(tamsel::Report& r) override {
    std::fill(r, r + tamsel::kReportSize, std::uint8_t{0});
    return true;
  }

 private:
  const SimulatedTime& time_;
  const TimelineSink& sink_;
  bool recording_ = false;
};

// The card record holds the recording board while a play lasts.
class BorrowedCard {
 public:
  explicit BorrowedCard(tamsel::HidDevice* board) {
    std::lock_guard lock(tamsel::mutCard);
    saved_ = tamsel::_card;
    tamsel::_card.handle = board;
  }
  ~BorrowedCard() {
    std::lock_guard lock(tamsel::mutCard);
    tamsel::_card = saved_;
  }
  BorrowedCard(const BorrowedCard&) = delete;
  BorrowedCard& operator=(const BorrowedCard&) = delete;

 private:
  tamsel::usb_K8055 saved_{};
};

// Tells which step of the table an arming belongs to: the run loop fires
// the steps whose trigger equals the tick's compare value in table order,
// so the k-th arming of a tick is the k-th such step.
class StepMatcher {
 public:
  StepMatcher(const StepTable& table, const std::vector<int>& lines) : lines_(lines) {
    byTrigger_.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) byTrigger_.push_back({table._triggers[i], i});
    std::sort(byTrigger_.begin(), byTrigger_.end());
  }
  // The step armed at `compare` in the tick that began at `tick`.
  std::size_t next(Ticks tick, Ticks compare) {
    if (tick != tick_ || !started_) {
      started_ = true;
      tick_ = tick;
      cursor_ = static_cast<std::size_t>(
          std::lower_bound(byTrigger_.begin(), byTrigger_.end(), std::pair{compare, std::size_t{0}}) -
          byTrigger_.begin());
    }
    return cursor_ < byTrigger_.size() ? byTrigger_[cursor_++].second : 0;
  }
  int line(std::size_t index) const { return index < lines_.size() ? lines_[index] : 0; }

 private:
  std::vector<std::pair<Ticks, std::size_t>> byTrigger_;
  const std::vector<int>& lines_;
  Ticks tick_{0};
  bool started_ = false;
  std::size_t cursor_ = 0;
};

Ticks wholeSecond(Ticks t) { return std::chrono::floor<std::chrono::seconds>(t); }

Ticks timeOfDay(Ticks t) {
  t %= platform::kDay;
  return t < Ticks::zero() ? t + platform::kDay : t;
}

}  // namespace

TimelineResult playTimeline(const std::filesystem::path& file, const LocaleForms& locale,
                            const TimelineOptions& options, const TimelineSink& sink) {
  TimelineResult result;
  SimulatedTime time(options.from);
  const Ticks length = options.length ? *options.length
                       : options.byClock ? platform::kDay
                                         : kTimerRunLimit;
  time.endAt(options.from + length);

  RecordingBoard board(time, sink);
  BorrowedCard card(&board);
  platform::EventQueue events;
  std::optional<StepMatcher> matcher;
  const Ticks start = wholeSecond(options.from);

  ProgramSinks sinks;
  sinks.post = [&events](std::function<void()> fn) { events.post(std::move(fn)); };
  sinks.stepFired = [&](int bitNr, int funct, int t1, int t2) {
    const Ticks now = time.now();
    const Ticks compare = options.byClock ? timeOfDay(wholeSecond(now)) : timeOfDay(wholeSecond(now) - start);
    TimelineEvent e;
    e.kind = TimelineEvent::Step;
    e.at = now;
    e.index = matcher->next(now, compare);
    e.line = matcher->line(e.index);
    e.bitNr = bitNr;
    e.funct = funct;
    e.t1 = t1;
    e.t2 = t2;
    sink(e);
  };
  // No poll, no input log, no lock file: the poller is made but never started.
  Program program(0, Settings{}, std::move(sinks), time.makeClock(), time.makeTimers());

  result.load = program.load(file, locale, Pipes::ReadToEnd);
  if (!result.load.table) return result;
  matcher.emplace(*result.load.table, result.load.stepLines);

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

/*
 * Plays a file by clock for 24 hours from midnight, keeps the steps of outputs 1 to 8 in one list
 * per output, and works out from those lists how to arm an output at a given moment. play() fills
 * the lists; deciding() finds the step in force by binary search, wrapping to the day before; at()
 * and passedOver() turn that step into an arming through armingFor().
 */
#include "timeline/catch_up.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "timeline/timeline.h"

namespace brevant::timeline {

using platform::Ticks;

namespace {

// The arming of an output whose deciding step, `ago` before now, was
// `step`; OFF for one that is off by now.
Action armingFor(const Action& step, Ticks ago) {
  Action a = step;
  if (step.funct == kPulse) {
    // A 5000 ms pulse fired 1200 ms ago gets timer1 = 3800; from 5000 ms on nothing is left and it
    // becomes OFF.
    const auto left =
        std::chrono::milliseconds(step.timer1) - std::chrono::duration_cast<std::chrono::milliseconds>(ago);
    if (left.count() > 0) {
      a.timer1 = static_cast<std::int32_t>(left.count());
    } else {
      a = {kOff, step.bitNr, 0, 0};
    }
  } else if (step.funct != kOn && step.funct != kBlink) {
    a = {kOff, step.bitNr, 0, 0};
  }
  return a;
}

}  // namespace

DayOfSteps DayOfSteps::play(const std::filesystem::path& file, const LocaleForms& locale) {
  DayOfSteps day;
  TimelineOptions options;
  options.byClock = true;
  options.from = Ticks::zero();
  options.length = platform::kDay;
  const TimelineResult played = playTimeline(file, locale, options, [&](const TimelineEvent& e) {
    // A step of the next midnight belongs to the day's start, where it fired too.
    if (e.kind == TimelineEvent::Step && e.action.bitNr >= 1 && e.action.bitNr <= 8 && e.at < platform::kDay)
      day.byOutput_[static_cast<std::size_t>(e.action.bitNr)].push_back({e.at, e.action});
  });
  day.loaded_ = played.load.table.has_value();
  return day;
}

const DayOfSteps::Fired* DayOfSteps::deciding(int n, Ticks moment, bool inclusive, Ticks& ago) const {
  // The binary search needs the list sorted by time, which play() gives by appending in firing
  // order.
  const std::vector<Fired>& steps = byOutput_[static_cast<std::size_t>(n)];
  if (steps.empty()) return nullptr;
  const auto later = [](Ticks t, const Fired& f) { return t < f.at; };
  const auto notEarlier = [](const Fired& f, Ticks t) { return f.at < t; };
  // Both searches give the step after the deciding one, so among several steps at one instant the
  // last decides.
  const auto it = inclusive ? std::upper_bound(steps.begin(), steps.end(), moment, later)
                            : std::lower_bound(steps.begin(), steps.end(), moment, notEarlier);
  // With the last step at 22:00 and `moment` 06:00, `ago` is 6 h - (22 h - 24 h) = 8 h.
  if (it == steps.begin()) {
    // None yet today: yesterday's last decides.
    ago = moment - (steps.back().at - platform::kDay);
    return &steps.back();
  }
  ago = moment - std::prev(it)->at;
  return &*std::prev(it);
}

std::vector<Action> DayOfSteps::at(Ticks timeOfDay) const {
  std::vector<Action> armings;
  for (int n = 1; n <= 8; ++n) {
    Ticks ago{0};
    const Fired* f = deciding(n, timeOfDay, true, ago);
    if (!f) continue;
    const Action a = armingFor(f->action, ago);
    if (a.funct != kOff) armings.push_back(a);
  }
  return armings;
}

std::vector<Action> DayOfSteps::passedOver(Ticks from, Ticks to) const {
  std::vector<Action> armings;
  for (int n = 1; n <= 8; ++n) {
    Ticks ago{0};
    const Fired* f = deciding(n, to, false, ago);
    // With `from` -1 h and `to` 1 h the window is 2 h, so a step at 23:30 yesterday (`ago` 1.5 h)
    // counts. OFF is kept here, unlike in at(), because the output may still be on.
    if (f && ago < to - from) armings.push_back(armingFor(f->action, ago));
  }
  return armings;
}

CatchUp catchUpAt(const std::filesystem::path& file, const LocaleForms& locale, Ticks timeOfDay) {
  const DayOfSteps day = DayOfSteps::play(file, locale);
  return {day.loaded(), day.at(timeOfDay)};
}

}  // namespace brevant::timeline

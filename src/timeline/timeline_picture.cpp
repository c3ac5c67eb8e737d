/*
 * Condenses the events of a play into bounded per-output lists and draws them as an SVG. add()
 * turns report bytes into on-times by comparing each with the one before, and files step events
 * under the output they act on; when a list passes kKept entries, its resolution is coarsened and
 * neighbours are merged. svg() then fixes one linear time scale and draws heading, legend and
 * grid, followed by each output's blink bands, bars and step marks. Events must arrive in time
 * order, with End last and before svg(), since End closes the on-times still open.
 */
#include "timeline/timeline_picture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "outputs/codes.h"
#include "timeline/svg_writer.h"
#include "timeline/trace_lines.h"

namespace brevant::timeline {

namespace {

// Matches the eight bits of a report's output byte and the size of rows_; the three must agree.
constexpr int kOutputs = 8;
constexpr double kWidth = 1200, kLeft = 72, kRight = 28, kTop = 64, kRowHeight = 40;
constexpr double kBarHeight = 18, kAxisHeight = 46;
// Below this many pixels a blink's phases merge into a smear: draw a band.
constexpr double kFinestPhase = 2.0;
// Labels on the time axis at least this far apart.
constexpr double kLabelSpacing = 90.0;

constexpr const char* kOnColour = "#2e7d32";
constexpr const char* kBandColour = "#a5d6a7";
constexpr const char* kPulseColour = "#e65100";
constexpr const char* kStepColour = "#1565c0";

Ticks seconds(std::int64_t s) { return std::chrono::seconds(s); }

// Ticks count from midnight of the first day, so later days get a suffix: 90061 s is one day and
// 3661 s, written "01:01:01 +1d".
std::string clockText(Ticks t, bool withSeconds) {
  const std::int64_t s = std::chrono::floor<std::chrono::seconds>(t).count();
  const std::int64_t day = s / 86400, inDay = s % 86400;
  char text[40];
  if (withSeconds) {
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60));
  }
  std::string out = text;
  if (day > 0) out += " +" + std::to_string(day) + "d";
  return out;
}

// The exact time of an edge, to the millisecond.
std::string edgeText(Ticks t) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t).count() % 1000;
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ms));
  return clockText(t, true) + frac;
}

// Maps time to pixels linearly: x() places a moment, with t0 at the left margin, while width()
// sizes a duration and leaves the margin out.
struct Scale {
  Ticks t0;
  double perTick;
  double x(Ticks t) const { return kLeft + static_cast<double>((t - t0).count()) * perTick; }
  double width(Ticks d) const { return static_cast<double>(d.count()) * perTick; }
};

// The smallest readable step of the axis: seconds for a short run, hours
// for a day.
std::int64_t axisStep(const Scale& scale) {
  // Ascending, so the first step wide enough is the smallest. Over 24 hours an hour is about 46
  // pixels and two hours about 92, so labels come every two hours; over one minute they come every
  // 5 seconds.
  static constexpr std::int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                            600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  for (const std::int64_t s : kSteps)
    if (scale.width(seconds(s)) >= kLabelSpacing) return s;
  return 86400 * 7;
}

}  // namespace

void TimelinePicture::add(const TimelineEvent& e) {
  if (!any_) {
    first_ = e.at;
    any_ = true;
  }
  switch (e.kind) {
    case TimelineEvent::Report: {
      // Byte 2 holds the outputs, bit 0 being output 1. Going from 0x01 to 0x05 starts an on-time
      // for output 3 and leaves output 1 running.
      const std::uint8_t now = e.report[2];
      for (int c = 0; c < kOutputs; ++c) {
        const bool was = outputs_ & (1u << c), is = now & (1u << c);
        if (!was && is) rows_[c].onSince = e.at;
        if (was && !is) addOnTime(rows_[c], {rows_[c].onSince, e.at});
      }
      outputs_ = now;
      break;
    }
    case TimelineEvent::Step:
      if (e.action.bitNr >= 1 && e.action.bitNr <= kOutputs)
        addStep(rows_[e.action.bitNr - 1], {e.at, e.index, e.line, e.action});
      break;
    case TimelineEvent::End:
      // Outputs still on have had no falling edge, so their on-times are closed at the end of the
      // run.
      for (int c = 0; c < kOutputs; ++c)
        if (outputs_ & (1u << c)) addOnTime(rows_[c], {rows_[c].onSince, e.at});
      outputs_ = 0;
      end_ = e.at;
      ended_ = true;
      how_ = e.end;
      break;
  }
}

namespace {

// The next resolution once a row holds too much: coarse enough to halve it
// at least, and still far finer than a pixel (a row of kKept / 2 pieces
// across the played span, against some 1100 pixels).
Ticks coarser(Ticks resolution) { return std::max(resolution * 2, Ticks(std::chrono::milliseconds(1))); }

}  // namespace

// Compares the gap since the previous on-time's end with the row's resolution. That starts at
// zero, so on-times in order are kept apart until the list first overflows.
void TimelinePicture::addOnTime(Row& row, Span span) {
  if (!row.on.empty() && span.from - row.on.back().to < row.onResolution) {
    row.on.back().to = span.to;
    row.on.back().count += span.count;
    return;
  }
  row.on.push_back(span);
  while (row.on.size() > kKept) {
    // Each pass doubles the resolution (1 ms, 2 ms, 4 ms and so on) and merges in place, `kept`
    // being the last entry retained, until the row fits. The new resolution stays in force for
    // later on-times, so the row does not refill with pieces as fine as before.
    row.onResolution = coarser(row.onResolution);
    std::size_t kept = 0;
    for (std::size_t k = 1; k < row.on.size(); ++k) {
      Span& last = row.on[kept];
      if (row.on[k].from - last.to < row.onResolution) {
        last.to = row.on[k].to;
        last.count += row.on[k].count;
      } else {
        row.on[++kept] = row.on[k];
      }
    }
    row.on.resize(kept + 1);
  }
}

// `from` must be the later group: its last step becomes the last of both, while the first pulse
// and the earliest kShownSteps marks stay. `count` goes on rising past the marks that are dropped.
void TimelinePicture::join(StepGroup& into, const StepGroup& from) {
  for (const StepMark& m : from.shown)
    if (into.shown.size() < kShownSteps) into.shown.push_back(m);
  into.last = from.last;
  into.count += from.count;
  if (!into.pulse) into.pulse = from.pulse;
}

void TimelinePicture::addStep(Row& row, const StepMark& s) {
  StepGroup one{{s}, s, 1, std::nullopt};
  if (s.action.funct == kPulse) one.pulse = s;
  // Measured from the group's first step, not its latest, so a dense stream of steps cannot chain
  // into one endless group.
  if (!row.steps.empty() && s.at - row.steps.back().shown.front().at < row.stepResolution) {
    join(row.steps.back(), one);
    return;
  }
  row.steps.push_back(std::move(one));
  while (row.steps.size() > kKept) {
    row.stepResolution = coarser(row.stepResolution);
    std::size_t kept = 0;
    for (std::size_t k = 1; k < row.steps.size(); ++k) {
      if (row.steps[k].shown.front().at - row.steps[kept].shown.front().at < row.stepResolution) {
        join(row.steps[kept], row.steps[k]);
      } else if (++kept != k) {
        // Without the test above a group could be moved onto itself, which may leave its vector
        // empty.
        row.steps[kept] = std::move(row.steps[k]);
      }
    }
    row.steps.resize(kept + 1);
  }
}

std::size_t TimelinePicture::kept() const {
  std::size_t n = 0;
  for (const Row& row : rows_) {
    n += row.on.size();
    for (const StepGroup& g : row.steps) n += g.shown.size();
  }
  return n;
}

namespace {

// The times as the picture shows them: by clock, what the date's local
// clock reads then.
struct ShownTime {
  // A reference into the picture being drawn, so a ShownTime must not outlive it.
  const std::optional<LocalDay>& date;
  bool byClock;
  // Only texts pass through here; positions are scaled from the unconverted ticks, so the axis
  // stays even when the local clock jumps.
  Ticks at(Ticks t) const { return byClock && date ? date->clockAt(t) : t; }
  std::string clock(Ticks t, bool withSeconds) const { return clockText(at(t), withSeconds); }
  std::string edge(Ticks t) const { return edgeText(at(t)); }
};

using Span = TimelinePicture::Span;
using StepMark = TimelinePicture::StepMark;
using StepGroup = TimelinePicture::StepGroup;

// 64 + 8 * 40 + 46 gives 430 pixels, with the axis line at 388 and its caption at 426.
constexpr double kHeight = kTop + kOutputs * kRowHeight + kAxisHeight;
constexpr double kAxisY = kTop + kOutputs * kRowHeight + 4;

void drawHeading(SvgWriter& w, const std::string& title, const std::string& span, RunEnd end) {
  // SVG paints in document order, so the white background has to come first.
  w.leaf("rect",
         {{"x", "0"}, {"y", "0"}, {"width", svgNumber(kWidth)}, {"height", svgNumber(kHeight)}, {"fill", "#ffffff"}});
  w.textElement("text", title, {{"x", "16"}, {"y", "24"}, {"font-size", "16"}, {"font-weight", "bold"}});
  const char* how = end == RunEnd::ByItself ? "the run ends by itself" : "the run is stopped";
  w.textElement("text", span + ", where " + how + " and every output goes off",
                {{"x", "16"}, {"y", "44"}, {"fill", "#444444"}});
}

// Right-aligned on the second line.
void drawLegend(SvgWriter& w) {
  // Entries are laid out left to right with fixed advances, from x = 752 to 802, 962 and 1022; a
  // longer text needs a larger advance after it.
  double x = kWidth - kRight - 420;
  const double y = 34;
  w.leaf("rect", {{"x", svgNumber(x)}, {"y", svgNumber(y)}, {"width", "18"}, {"height", "12"}, {"fill", kOnColour}});
  w.textElement("text", "on", {{"x", svgNumber(x + 22)}, {"y", svgNumber(y + 10)}});
  x += 50;
  w.leaf("rect", {{"x", svgNumber(x)},
                  {"y", svgNumber(y)},
                  {"width", "18"},
                  {"height", "12"},
                  {"fill", kBandColour},
                  {"stroke", kOnColour}});
  w.textElement("text", "blink, too fine to draw", {{"x", svgNumber(x + 22)}, {"y", svgNumber(y + 10)}});
  x += 160;
  w.leaf("polygon", {{"points", svgNumber(x) + ',' + svgNumber(y) + ' ' + svgNumber(x + 10) + ',' + svgNumber(y) + ' ' +
                                    svgNumber(x + 5) + ',' + svgNumber(y + 8)},
                     {"fill", kPulseColour}});
  w.textElement("text", "pulse", {{"x", svgNumber(x + 14)}, {"y", svgNumber(y + 10)}});
  x += 60;
  w.leaf("line", {{"x1", svgNumber(x + 4)},
                  {"y1", svgNumber(y)},
                  {"x2", svgNumber(x + 4)},
                  {"y2", svgNumber(y + 12)},
                  {"stroke", kStepColour},
                  {"stroke-width", "2"}});
  w.textElement("text", "step (hover: its line)", {{"x", svgNumber(x + 10)}, {"y", svgNumber(y + 10)}});
}

// Rows and the time grid, beneath everything else.
void drawRowsAndAxis(SvgWriter& w, const Scale& scale, const ShownTime& shown, Ticks start, Ticks end) {
  for (int c = 0; c < kOutputs; ++c) {
    const double y = kTop + c * kRowHeight;
    w.leaf("rect", {{"x", svgNumber(kLeft)},
                    {"y", svgNumber(y)},
                    {"width", svgNumber(kWidth - kLeft - kRight)},
                    {"height", svgNumber(kRowHeight)},
                    {"fill", c % 2 ? "#ffffff" : "#f4f6f8"}});
    w.textElement("text", "Output " + std::to_string(c + 1),
                  {{"x", svgNumber(kLeft - 8)}, {"y", svgNumber(y + kRowHeight / 2 + 2)}, {"text-anchor", "end"}});
  }
  const std::int64_t step = axisStep(scale);
  // Rounds the start up to a multiple of the step, so labels fall on round times: a start at 7 s
  // with a step of 5 gives (7 + 4) / 5 * 5 = 10 s.
  const std::int64_t firstLabel = (std::chrono::ceil<std::chrono::seconds>(start).count() + step - 1) / step * step;
  for (std::int64_t s = firstLabel; seconds(s) <= end; s += step) {
    const double x = scale.x(seconds(s));
    w.leaf("line", {{"x1", svgNumber(x)},
                    {"y1", svgNumber(kTop)},
                    {"x2", svgNumber(x)},
                    {"y2", svgNumber(kAxisY + 5)},
                    {"stroke", "#d0d4d8"},
                    {"stroke-width", "1"}});
    // A label at either edge stays inside the picture.
    const char* anchor = x > kWidth - kRight - 30 ? "end" : x < kLeft + 30 ? "start" : "middle";
    w.textElement("text", shown.clock(seconds(s), step < 60),
                  {{"x", svgNumber(x)}, {"y", svgNumber(kAxisY + 20)}, {"text-anchor", anchor}});
  }
  w.leaf("line", {{"x1", svgNumber(kLeft)},
                  {"y1", svgNumber(kAxisY)},
                  {"x2", svgNumber(kWidth - kRight)},
                  {"y2", svgNumber(kAxisY)},
                  {"stroke", "#444444"},
                  {"stroke-width", "1"}});
  w.textElement(
      "text", shown.byClock ? "time of day" : "time since the start",
      {{"x", svgNumber(kWidth - kRight)}, {"y", svgNumber(kAxisY + 38)}, {"text-anchor", "end"}, {"fill", "#666666"}});
}

// One output's blinks too fine for the scale, as bands with their period;
// returns where the bands lie, in time order.
std::vector<Span> drawFineBlinks(SvgWriter& w, const Scale& scale, const ShownTime& shown,
                                 const std::vector<StepGroup>& groups, Ticks end, double barY) {
  std::vector<Span> fine;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const StepMark& s = groups[k].last;
    // What the group's last step set holds until the next group begins, or until the run ends.
    const Ticks until = k + 1 < groups.size() ? groups[k + 1].shown.front().at : end;
    // Steps at the same moment can sit in separate groups, which leaves the earlier one no time to
    // show.
    if (s.action.funct != kBlink || until <= s.at) continue;
    // The shorter phase decides. Over one hour a second is about 0.31 pixels, so a 500 ms phase is
    // far below kFinestPhase and becomes a band, whereas a 10 s phase, about 3 pixels, is left to
    // be drawn as bars.
    const Ticks phase = std::chrono::milliseconds(std::min(s.action.timer1, s.action.timer2));
    if (scale.width(phase) >= kFinestPhase) continue;
    fine.push_back({s.at, until});
    const double x = scale.x(s.at), width = std::max(1.0, scale.width(until - s.at));
    const std::string period = std::to_string(s.action.timer1 + s.action.timer2) + " ms";
    w.open("g");
    w.textElement("title", "blink " + std::to_string(s.action.timer1) + " ms on, " + std::to_string(s.action.timer2) +
                               " ms off (period " + period + ") from " + shown.clock(s.at, true) + " to " +
                               shown.clock(until, true) + ", line " + std::to_string(s.line));
    w.leaf("rect", {{"x", svgNumber(x)},
                    {"y", svgNumber(barY)},
                    {"width", svgNumber(width)},
                    {"height", svgNumber(kBarHeight)},
                    {"fill", kBandColour},
                    {"stroke", kOnColour},
                    {"stroke-width", "0.5"}});
    // The longer label where it fits, else the period alone.
    std::string label = "period " + period;
    // Allows 7 pixels a character and 8 of margin: "period 1000 ms" needs 106 pixels and "1000 ms"
    // needs 57; a narrower band gets no label.
    if (width < 7.0 * static_cast<double>(label.size()) + 8) label = period;
    if (width >= 7.0 * static_cast<double>(label.size()) + 8)
      w.textElement("text", label,
                    {{"x", svgNumber(x + width / 2)},
                     {"y", svgNumber(barY + 13)},
                     {"text-anchor", "middle"},
                     {"font-size", "11"},
                     {"fill", "#1b3d1f"}});
    w.close();
  }
  return fine;
}

// On-times outside the bands; those closer than a pixel drawn as one.
void drawOnTimes(SvgWriter& w, const Scale& scale, const ShownTime& shown, const std::vector<Span>& on,
                 const std::vector<Span>& fine, double barY) {
  // Cuts the bands out of the on-times, so bars do not cover them. An on-time from 10 s to 20 s
  // with a band from 12 s to 15 s leaves 10 to 12 and 15 to 20; one wholly inside a band leaves
  // nothing.
  std::vector<Span> pieces;
  std::size_t f = 0;
  for (const Span& span : on) {
    Ticks from = span.from;
    while (f < fine.size() && fine[f].to <= from) ++f;
    // `f` only moves forward, as both lists are in time order; `g` looks ahead from there because
    // one on-time may cross several bands.
    for (std::size_t g = f; g < fine.size() && fine[g].from < span.to && from < span.to; ++g) {
      if (fine[g].from > from) pieces.push_back({from, fine[g].from, span.count});
      from = std::max(from, fine[g].to);
    }
    if (from < span.to) pieces.push_back({from, span.to, span.count});
  }
  std::vector<Span> bars;
  for (const Span& p : pieces) {
    if (!bars.empty() && scale.width(p.from - bars.back().to) < 1.0) {
      bars.back().to = p.to;
      bars.back().count += p.count;
    } else {
      bars.push_back(p);
    }
  }
  for (const Span& bar : bars) {
    w.open("g");
    w.textElement("title", "on " + shown.edge(bar.from) + " to " + shown.edge(bar.to) +
                               (bar.count > 1 ? " (" + std::to_string(bar.count) + " on-times)" : std::string()));
    w.leaf("rect", {{"x", svgNumber(scale.x(bar.from))},
                    {"y", svgNumber(barY)},
                    {"width", svgNumber(std::max(1.0, scale.width(bar.to - bar.from)))},
                    {"height", svgNumber(kBarHeight)},
                    {"fill", kOnColour}});
    w.close();
  }
}

// Pulses marked above the bar; steps ticked below it, one tick a pixel.
void drawSteps(SvgWriter& w, const Scale& scale, const ShownTime& shown, const std::vector<StepGroup>& groups,
               double barY) {
  // Holds pointers into the groups, which belong to the picture and outlive the map.
  struct Tick {
    std::vector<const StepMark*> shown;
    std::size_t count = 0;
  };
  std::map<long, Tick> ticks;
  for (const StepGroup& g : groups) {
    if (g.pulse) {
      const StepMark& s = *g.pulse;
      const double x = scale.x(s.at);
      w.open("g");
      w.textElement("title", "pulse " + std::to_string(s.action.timer1) + " ms at " + shown.clock(s.at, true) +
                                 ", line " + std::to_string(s.line));
      w.leaf("polygon", {{"points", svgNumber(x - 4) + ',' + svgNumber(barY - 7) + ' ' + svgNumber(x + 4) + ',' +
                                        svgNumber(barY - 7) + ' ' + svgNumber(x) + ',' + svgNumber(barY - 1)},
                         {"fill", kPulseColour}});
      w.close();
    }
    // Keyed by whole pixel: groups landing on the same one share a line and a hover text.
    Tick& t = ticks[static_cast<long>(scale.x(g.shown.front().at))];
    for (const StepMark& m : g.shown)
      if (t.shown.size() < TimelinePicture::kShownSteps) t.shown.push_back(&m);
    t.count += g.count;
  }
  for (const auto& [px, tick] : ticks) {
    std::string text;
    for (const StepMark* s : tick.shown) {
      if (!text.empty()) text += '\n';
      text += "line " + std::to_string(s->line) + " at " + shown.clock(s->at, true) + ": " + actionText(s->action);
    }
    if (tick.count > tick.shown.size())
      text += "\nand " + std::to_string(tick.count - tick.shown.size()) + " more steps";
    const double x = scale.x(tick.shown.front()->at);
    w.open("g");
    w.textElement("title", text);
    w.leaf("line", {{"x1", svgNumber(x)},
                    {"y1", svgNumber(barY + kBarHeight + 2)},
                    {"x2", svgNumber(x)},
                    {"y2", svgNumber(barY + kBarHeight + 10)},
                    {"stroke", kStepColour},
                    {"stroke-width", "2"}});
    w.close();
  }
}

}  // namespace

std::string TimelinePicture::svg(const std::string& title, Ticks start, bool byClock) const {
  // At least one second is spanned, which keeps the scale's divisor above zero even for a run that
  // ends at its start or a picture fed no End.
  const Ticks end = std::max(ended_ ? end_ : start, start + seconds(1));
  const Scale scale{start, (kWidth - kLeft - kRight) / static_cast<double>((end - start).count())};
  const ShownTime shown{date_, byClock};
  SvgWriter w(kWidth, kHeight);
  w.open("g", {{"font-family", "Liberation Sans, Arial, Helvetica, sans-serif"}, {"font-size", "12"}});
  drawHeading(w, title, "from " + shown.clock(start, true) + " to " + shown.clock(end, true), how_);
  drawLegend(w);
  drawRowsAndAxis(w, scale, shown, start, end);
  for (int c = 0; c < kOutputs; ++c) {
    // For output 1 the row spans 64 to 104 and the bar 71 to 89, leaving room for pulse marks
    // above (64 to 70) and step ticks below (91 to 99).
    const double barY = kTop + c * kRowHeight + 7;
    const std::vector<Span> fine = drawFineBlinks(w, scale, shown, rows_[c].steps, end, barY);
    drawOnTimes(w, scale, shown, rows_[c].on, fine, barY);
    drawSteps(w, scale, shown, rows_[c].steps, barY);
  }
  return w.finish();
}

}  // namespace brevant::timeline

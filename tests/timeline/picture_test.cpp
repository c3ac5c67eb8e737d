// The picture as a person sees it: rendered by rsvg-convert, and holding
// what the timeline says (bars, bands, pulses, steps with their lines).

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "play_support.h"
#include "timeline/svg_writer.h"
#include "timeline/timeline_picture.h"

namespace {

using brevant::timeline::TimelineOptions;
using namespace std::chrono_literals;

// Plays small sequence texts, hands the events to a TimelinePicture and checks the SVG it returns,
// largely by searching for titles and labels. The order is fixed: playText runs the file, add()
// takes each event in turn, and svg() comes last with the start of the run. One test has
// rsvg-convert turn the SVG into a PNG and reads its size. The last test goes without the player
// and feeds add() two days of events, to check the bound on what is kept.
std::string picture(const std::string& file, const TimelineOptions& options, const std::string& title = "t") {
  const auto p = testing_support::playText(file, options);
  brevant::timeline::TimelinePicture pic;
  for (const auto& e : p.events) pic.add(e);
  return pic.svg(title, p.result.start, options.byClock);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads four bytes, high byte first, as PNG stores its sizes. The casts come before the shifts
// because char may be signed: 1200 is 04 B0 in hex, and a negative B0 would set all the higher
// bits. b must hold at least at + 4 bytes.
std::uint32_t bigEndian(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) << 24 |
                                    static_cast<unsigned char>(b[at + 1]) << 16 |
                                    static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
}

TEST(Picture, EscapesWhatXmlGivesAMeaning) {
  // XML 1.0 has no way to write the character 1, not even as an escape, so a space takes its
  // place.
  EXPECT_EQ(brevant::timeline::escapeXml("a&b <c> \"d\" 'e'\x01"), "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos; ");
  const std::string svg = picture("0:00, ON1\n", {}, "lamp & <porch>.txt");
  EXPECT_NE(svg.find("lamp &amp; &lt;porch&gt;.txt"), std::string::npos);
  EXPECT_EQ(svg.find("<porch>"), std::string::npos);
}

TEST(Picture, DrawsABlinkAsItsPhasesWhenTheyFit) {
  // 10 s wide: a 500/250 blink from 1 s to 4 s is four on-times of 500 ms.
  const std::string svg = picture("0:00:01, BL2, 500, 250\n0:00:04, OFF2\n0:00:09, PU5, 600\n", {});
  // The on-times begin at 1.000, 1.750, 2.500 and 3.250 s. The next would begin at 4.000, where
  // OFF2 acts.
  EXPECT_EQ(count(svg, "<title>on "), 5u);  // four blink phases and the pulse
  EXPECT_NE(svg.find("<title>on 00:00:01.750 to 00:00:02.250</title>"), std::string::npos);
  EXPECT_EQ(svg.find("period "), std::string::npos);
  EXPECT_NE(svg.find("<title>pulse 600 ms at 00:00:09, line 3</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>line 2 at 00:00:04: OFF 2</title>"), std::string::npos);
}

TEST(Picture, NamesItsTimeAxisByHowTheRunCounts) {
  TimelineOptions byClock;
  byClock.byClock = true;
  // Without a length, a run by clock would cover a whole day.
  byClock.length = 60s;
  TimelineOptions byTimer;
  byTimer.byClock = false;
  for (const auto& [options, axis, other] : {std::tuple{byClock, "time of day", "time since the start"},
                                             std::tuple{byTimer, "time since the start", "time of day"}}) {
    const std::string svg = picture("0:00:01, ON1\n0:00:03, OFF1\n", options);
    EXPECT_NE(svg.find(axis), std::string::npos) << axis;
    // An axis that carried both names would pass the check above, so the other name must be absent
    // too.
    EXPECT_EQ(svg.find(other), std::string::npos) << other;
  }
}

TEST(Picture, DrawsATooFineBlinkAsABandWithItsPeriod) {
  // A day wide: 100 ms phases are a small fraction of a pixel.
  const std::string svg = picture("6:00, BL1, 100, 150\n18:00, OFF1\n", TimelineOptions{true, 0s, std::nullopt});
  // The period is 100 + 150 ms. A day over a picture 1200 wide is at least 72 s for each unit of
  // width, far too coarse for single phases.
  EXPECT_NE(svg.find(">period 250 ms</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "<title>on "), 0u) << "no phase drawn under the band";
  EXPECT_NE(svg.find(">06:00</text>"), std::string::npos) << "hours along the axis";
}

TEST(Picture, RendersToAnImage) {
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  testing_support::TempDir dir;
  const auto svgPath = dir.path() / "t.svg", pngPath = dir.path() / "t.png";
  std::ofstream(svgPath) << picture("0:00:00, BL1, 100, 100\n0:00:01, ON2\n0:00:02, PU3, 700\n0:00:05, OFF2\n", {},
                                    "render & check");
  // The quotes keep a space in the temporary path from splitting the argument.
  const std::string command = "rsvg-convert -o '" + pngPath.string() + "' '" + svgPath.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(pngPath, std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Must hold before the reads below, which go up to byte 23.
  ASSERT_GT(png.size(), 24u);
  // Byte 0 of the PNG signature is not a letter, so the comparison starts at byte 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The signature takes 8 bytes, and the length and type of the first chunk 4 each, so the width
  // starts at 16 and the height at 20.
  EXPECT_EQ(bigEndian(png, 16), 1200u);  // IHDR width
  EXPECT_GT(bigEndian(png, 20), 300u);   // and height
  // An empty or blank page compresses to almost nothing.
  EXPECT_GT(png.size(), 10000u);
}

}  // namespace

namespace {

// Reports and steps fed straight in: output 1 blinking 100/100 for `days`,
// its on-times all counted, the store never above its bound.
TEST(Picture, KeepsABoundedStoreAndCountsEveryOnTime) {
  using brevant::timeline::TimelineEvent;
  using brevant::timeline::TimelinePicture;
  TimelinePicture pic;
  TimelineEvent report;
  report.kind = TimelineEvent::Report;
  TimelineEvent step;
  step.kind = TimelineEvent::Step;
  step.action = {brevant::kOn, 2, 0, 0};
  // 864000 periods, which give two reports each and a step for every second one.
  const std::int64_t periods = 2 * 86400 * 5;  // two days of 200 ms periods
  std::size_t most = 0;
  for (std::int64_t k = 0; k < periods; ++k) {
    const auto at = std::chrono::milliseconds(200 * k);
    report.at = at;
    // Byte 2 holds the outputs, and its lowest bit is output 1.
    report.report[2] = 1;
    pic.add(report);
    report.at = at + 100ms;
    report.report[2] = 0;
    pic.add(report);
    if (k % 2 == 0) {  // a step on output 2 every 400 ms
      step.at = at;
      step.line = static_cast<int>(k / 2 + 1);
      pic.add(step);
    }
    // A sample of the store's size. As 997 is odd, the samples fall on even and odd periods in
    // turn.
    if (k % 997 == 0) most = std::max(most, pic.kept());
  }
  TimelineEvent end;
  end.kind = TimelineEvent::End;
  end.at = std::chrono::milliseconds(200 * periods);
  pic.add(end);
  // The limit is a constant, whatever the length of the run.
  EXPECT_LE(most, 2 * 8 * TimelinePicture::kKept);
  const std::string svg = pic.svg("t", 0s, true);
  EXPECT_LT(svg.size(), 4u << 20);
  // Every on-time is in some bar's count, every step in some tick.
  std::int64_t onTimes = 0, stepsShown = 0;
  for (auto at = svg.find("<title>on "); at != std::string::npos; at = svg.find("<title>on ", at + 1)) {
    const auto close = svg.find("</title>", at);
    const auto open = svg.find(" (", at);
    // A bar that stands for several on-times gives their number after " (" within its title. If
    // the next " (" lies past the title's end, or there is none, the bar is one on-time.
    onTimes += open < close ? std::stoll(svg.substr(open + 2)) : 1;
  }
  for (auto at = svg.find("<title>line "); at != std::string::npos; at = svg.find("<title>line ", at + 1)) {
    const auto close = svg.find("</title>", at);
    stepsShown += static_cast<std::int64_t>(std::count(svg.begin() + at, svg.begin() + close, '\n')) + 1;
    // A title lists one step a line and may close with "and N", a line that stands for N steps but
    // was counted as one, hence the N - 1. Three listed steps and "and 7" are 4 lines, and 4 + 6
    // gives 10.
    const auto more = svg.find("\nand ", at);
    if (more < close) stepsShown += std::stoll(svg.substr(more + 5)) - 1;
  }
  EXPECT_EQ(onTimes, periods);
  EXPECT_EQ(stepsShown, periods / 2);
}

}  // namespace

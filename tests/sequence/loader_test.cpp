/*
 * Checks how the lines of a sequence file become steps, a status and a list of bad lines, using
 * bytes in memory and one fixed locale. The loads here end in one of two ways: a table, "Ready"
 * and Run enabled, or a red status, no table and Run disabled. Window then applies several
 * outcomes in turn, to show that a failed load leaves the earlier table as it was.
 */
#include "sequence/loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using brevant::LoadOutcome;
using brevant::LocaleForms;
using brevant::StepTable;
using brevant::platform::Ticks;
namespace colours = brevant::colours;
using Bad = LoadOutcome::BadLine;

// Fixed, so that results do not depend on the machine: "6:30 PM" needs the PM word, and 12/24/2007
// is a date only with the month first.
const LocaleForms kEnUS{"AM", "PM", LocaleForms::DateOrder::MDY, '/'};

Ticks hms(int h, int m, int s) { return std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s); }

LoadOutcome load(std::string_view bytes) { return brevant::loadSequenceBytes(bytes, kEnUS); }

brevant::Status ready() { return {"Ready", colours::DarkBlue, colours::White}; }
brevant::Status redWhite(std::string text) { return {std::move(text), colours::Red, colours::White}; }

struct Step {
  Ticks trigger;
  int bitNr, funct, timer1, timer2;
};

// The table keeps one column per property, and a step is the same index in all five. The ASSERT
// guards the indexing below, but leaves only this helper: the caller's test goes on after it
// fails.
void expectStep(const StepTable& t, std::size_t i, const Step& s) {
  SCOPED_TRACE("step " + std::to_string(i));
  ASSERT_LT(i, t.size());
  EXPECT_EQ(t._triggers[i], s.trigger);
  EXPECT_EQ(t._bitNrs[i], s.bitNr);
  EXPECT_EQ(t._functs[i], s.funct);
  EXPECT_EQ(t._timers1[i], s.timer1);
  EXPECT_EQ(t._timers2[i], s.timer2);
}

// The example lines of the file format, each as a file of its own.
struct ExampleLine {
  const char* line;
  // Its first letter also tells ExampleLines which kind of bad line to expect: 'T' means Time,
  // anything else Parameter.
  const char* status;  // nullptr: "Ready" with the step
  Step step;
};

// clang-format off
const ExampleLine kExamples[] = {
    {"18:30:00,ON1", nullptr, {hms(18, 30, 0), 1, 1, 0, 0}},
    {"18:30:05, off1", nullptr, {hms(18, 30, 5), 1, 2, 0, 0}},
    {"18:31, BL2, 500, 250", nullptr, {hms(18, 31, 0), 2, 3, 500, 250}},
    {"0:00:10,,, pu8,50", nullptr, {hms(0, 0, 10), 8, 4, 100, 0}},
    {"2007-12-24 18:00:00,ON4", nullptr, {hms(18, 0, 0), 4, 1, 0, 0}},
    {"18:00:00,,  ,ON1", nullptr, {hms(18, 0, 0), 1, 1, 0, 0}},
    {"18:00:00,ON1  \t", nullptr, {hms(18, 0, 0), 1, 1, 0, 0}},
    {"  18:00 ,ON1", nullptr, {hms(18, 0, 0), 1, 1, 0, 0}},
    {"18:00,BL1,0,99", nullptr, {hms(18, 0, 0), 1, 3, 100, 100}},
    {"18:00,PU1,00100", nullptr, {hms(18, 0, 0), 1, 4, 100, 0}},
    {"18:00,BL1,99999,99999", nullptr, {hms(18, 0, 0), 1, 3, 99999, 99999}},
    {"18:00:00.5,ON2", nullptr, {hms(18, 0, 0) + std::chrono::milliseconds(500), 2, 1, 0, 0}},
    {"6:30 PM,OFF3", nullptr, {hms(18, 30, 0), 3, 2, 0, 0}},
    {"18:30:00,ON 1", "Parameter Error at 18:30:00", {}},
    {"18:30:00,ON9", "Parameter Error at 18:30:00", {}},
    {"18:30:00,BL3,500", "Parameter Error at 18:30:00", {}},
    {"18:30:00,PU3,100000", "Parameter Error at 18:30:00", {}},
    {"18:30:00,PU3,100,100", "Parameter Error at 18:30:00", {}},
    {"18:30:00,ON1 ; lamp", "Parameter Error at 18:30:00", {}},
    {"7:05,ON0", "Parameter Error at 07:05:00", {}},
    {"12/24/2007,ON0", "Parameter Error at 00:00:00", {}},  // a date alone is midnight
    {"18:00:00.25,ON0", "Parameter Error at 18:00:00.2500000", {}},
    {"18:00,", "Parameter Error at 18:00:00", {}},
    {"25:00:00,ON1", "Time Error at 25:00:00,ON1", {}},
    {"ON1", "Time Error at ON1", {}},
    {"   ", "Time Error at    ", {}},
    {"\t", "Time Error at \t", {}},
    {" ,ON1", "Time Error at  ,ON1", {}},
    {",ON1", "Time Error at ,ON1", {}},
    {"18:30:00 ON1", "Time Error at 18:30:00 ON1", {}},
};
// clang-format on

TEST(Loader, ExampleLines) {
  for (const auto& row : kExamples) {
    SCOPED_TRACE(row.line);
    const LoadOutcome o = load(row.line);
    if (!row.status) {
      EXPECT_EQ(o.status, ready());
      // The table is dereferenced below, so a load without one must end the test here.
      ASSERT_TRUE(o.table);
      EXPECT_EQ(o.table->size(), 1u);
      expectStep(*o.table, 0, row.step);
      EXPECT_EQ(o.runEnabled, true);
      EXPECT_TRUE(o.badLines.empty());
    } else {
      EXPECT_EQ(o.status, redWhite(row.status));
      EXPECT_FALSE(o.table);
      EXPECT_EQ(o.runEnabled, false);
      const Bad::Kind kind = row.status[0] == 'T' ? Bad::Time : Bad::Parameter;
      EXPECT_EQ(o.badLines, std::vector<Bad>({{1, kind}}));
    }
  }
}

TEST(Loader, StepsInFileOrderWithEmptyLinesSkipped) {
  const LoadOutcome o = load("\n18:00,ON1\n\n\n18:00,ON1\n18:00,OFF1\n0:00,PU2,300\n\n");
  ASSERT_EQ(o.status, ready());
  ASSERT_TRUE(o.table);
  ASSERT_EQ(o.table->size(), 4u);  // the same time and output twice: both kept
  expectStep(*o.table, 0, {hms(18, 0, 0), 1, 1, 0, 0});
  expectStep(*o.table, 1, {hms(18, 0, 0), 1, 1, 0, 0});
  expectStep(*o.table, 2, {hms(18, 0, 0), 1, 2, 0, 0});
  // 0:00 is the earliest time yet stays last: steps are not sorted by time.
  expectStep(*o.table, 3, {hms(0, 0, 0), 2, 4, 300, 0});
}

TEST(Loader, NoStepsIsReady) {
  // The last text is CR, CR LF, LF: three empty lines. A line of spaces is not empty in this
  // sense; it is a time error, as the examples show.
  for (const char* bytes : {"", "\n", "\r\n\r\n", "\r\r\n\n"}) {
    const LoadOutcome o = load(bytes);
    EXPECT_EQ(o.status, ready());
    ASSERT_TRUE(o.table);
    EXPECT_EQ(o.table->size(), 0u);
    EXPECT_EQ(o.runEnabled, true);
  }
}

TEST(Loader, TimeErrorsOutrankEarlierParameterErrors) {
  //                     1           2            3  4                5            6
  const LoadOutcome o = load(
      "07:05,ON1\n07:06,ON9\n\n07:07,BL1,5\n25:00,ON1\n08:00,xx\n"
      "  \n"      // 7
      "OFF2\n");  // 8
  EXPECT_EQ(o.status, redWhite("Time Error at 25:00,ON1"));
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
  const std::vector<Bad> expected = {{2, Bad::Parameter}, {4, Bad::Parameter}, {5, Bad::Time},
                                     {6, Bad::Parameter}, {7, Bad::Time},      {8, Bad::Time}};
  EXPECT_EQ(o.badLines, expected);
}

TEST(Loader, FirstParameterErrorNamesItsTime) {
  const LoadOutcome o = load("07:00,ON1\n07:05:00,ON9\n06:00,PU1,200\n07:06,BL1\n");
  EXPECT_EQ(o.status, redWhite("Parameter Error at 07:05:00"));
  EXPECT_EQ(o.badLines, std::vector<Bad>({{2, Bad::Parameter}, {4, Bad::Parameter}}));
}

TEST(Loader, LineNumbersCountEveryLineEnd) {
  // CR LF is one line end; a lone CR or LF is one each.
  const LoadOutcome o = load("18:00,ON1\r\n\r\n18:00,ON9\r\r18:00,ON9\n\n\r\n18:00,ON9");
  EXPECT_EQ(o.badLines, std::vector<Bad>({{3, Bad::Parameter}, {5, Bad::Parameter}, {8, Bad::Parameter}}));
}

TEST(Loader, StatusColours) {
  EXPECT_EQ(brevant::workingStatus(), (brevant::Status{"Working...", colours::Yellow, colours::Black}));
  EXPECT_EQ(load("18:00,ON1").status.back, colours::DarkBlue);
  EXPECT_EQ(load("18:00,ON1").status.fore, colours::White);
  // One text fails on its time, the other on its parameter; both must show the same colours.
  for (const char* bad : {"x", "18:00,x"}) {
    EXPECT_EQ(load(bad).status.back, colours::Red);
    EXPECT_EQ(load(bad).status.fore, colours::White);
  }
}

// The window's side of a load, as bttnPickFile_Click applies an outcome.
struct Window {
  StepTable table = StepTable::initial();
  bool runEnabled = false;
  // A value the outcome does not carry leaves the old one in force. A failed load brings no table
  // but does bring runEnabled as false, so the old steps stay while Run goes off.
  void apply(const LoadOutcome& o) {
    if (o.table) table = *o.table;
    if (o.runEnabled) runEnabled = *o.runEnabled;
  }
};

TEST(Loader, AFailedLoadCannotBeRunAndAGoodOneCan) {
  Window w;
  w.apply(load("18:00,ON1\n18:01,OFF1\n18:02,BL3,500,500\n"));
  ASSERT_TRUE(w.runEnabled);
  // A copy, since later calls to apply may overwrite the window's table.
  const StepTable good = w.table;

  // New times with old actions would be played if a failed load touched the
  // table: it does not, and the Run buttons go off until a load succeeds.
  for (const char* failing : {"06:00,ON2\n06:01,ON2\n06:02,ON2\n06:03,ON2\n07:00,OFF9\n", "06:00,ON2\nbad\n",
                              "06:00,ON2\n06:01,ON2\n06:02,ON2\n06:03,ON2\n"
                              "06:04,ON2\n26:00,ON2\n"}) {
    SCOPED_TRACE(failing);
    // Each text goes wrong only on its last line, after one, four or five good steps have been
    // read, against three in the table. Steps written as they were read would show up both in a
    // shorter and in a longer file.
    w.apply(load(failing));
    EXPECT_FALSE(w.runEnabled);
    // Comparing whole columns checks their length as well as their values.
    EXPECT_EQ(w.table._triggers, good._triggers);
    EXPECT_EQ(w.table._bitNrs, good._bitNrs);
  }

  w.apply(load("09:00,PU4,250\n"));
  EXPECT_TRUE(w.runEnabled);
  // The new step replaces the three old ones and is not added to them.
  ASSERT_EQ(w.table.size(), 1u);
  expectStep(w.table, 0, {hms(9, 0, 0), 4, 4, 250, 0});
}

TEST(Loader, AFailedFirstLoadLeavesTheInitialTableUnrunnable) {
  Window w;
  w.apply(load("18:00,ON1\n18:00,ON0\n"));
  EXPECT_FALSE(w.runEnabled);
  // The initial table has ten entries. The good first line of the failed file must not leave a
  // table of one step in its place.
  EXPECT_EQ(w.table.size(), 10u);
}

}  // namespace

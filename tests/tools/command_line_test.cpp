// The tools' command lines: what each parse gives, and the exit code of a
// help, a version or a usage error.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/check_command_line.h"
#include "tools/run_command_line.h"

namespace {

using brevant::tools::CommandLine;

// Runs the two tools' argument parsers on word lists and checks the filled arguments, the exit
// code and the captured output. A parse yields no exit code when the program should go on, 0 after
// a help or version, and 2 after a usage error. All tests go through parseWith, which builds the
// argument vector and collects both output streams, and the tables then compare only what matters
// for their kind of result.
struct Parsed {
  std::optional<int> exit;
  std::string out, err;
};

// The define function binds the options to the caller's arguments object, which the parse then
// fills. The words are taken by value because argv needs writable characters.
template <typename Arguments, typename Define>
Parsed parseWith(const char* name, Define define, Arguments& into, std::vector<std::string> words) {
  CommandLine line(name, "test");
  define(line, into);
  // The program name goes in first, as argv[0]. This must come before the pointers are collected,
  // since inserting moves the strings and would leave earlier pointers dangling.
  words.insert(words.begin(), name);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Parsed p;
  p.exit = brevant::tools::parse(line, static_cast<int>(argv.size()), argv.data());
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

Parsed parseRun(brevant::tools::RunArguments& into, std::vector<std::string> words) {
  return parseWith("brevant-run", brevant::tools::defineRunCommandLine, into, std::move(words));
}

TEST(RunCommandLine, TakesEveryFormAPersonTypes) {
  // Options may stand before or after the file, and a value may follow its option as a new word or
  // after an equals sign. After a bare -- the word -odd.txt is a file although it begins with a
  // dash. With --all-off no file is needed and the field stays empty.
  const struct {
    std::vector<std::string> words;
    bool byClock, byTimer, allOff, events;
    int card;  // -1: none
    const char* file;
  } cases[] = {
      {{"--by-clock", "lamp.txt"}, true, false, false, false, -1, "lamp.txt"},
      {{"lamp.txt", "--by-timer"}, false, true, false, false, -1, "lamp.txt"},
      {{"--events", "lamp.txt", "--card", "3", "--by-clock"}, true, false, false, true, 3, "lamp.txt"},
      {{"--card=0", "--by-timer", "--", "-odd.txt"}, false, true, false, false, 0, "-odd.txt"},
      {{"--all-off"}, false, false, true, false, -1, ""},
      {{"--card", "2", "--events", "--all-off"}, false, false, true, true, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    brevant::tools::RunArguments a;
    const Parsed p = parseRun(a, c.words);
    // This asks whether there is an exit code at all, not whether it is zero: a parse ending with
    // 0 would fail here too.
    ASSERT_FALSE(p.exit) << p.err;
    EXPECT_EQ(a.byClock, c.byClock);
    EXPECT_EQ(a.byTimer, c.byTimer);
    EXPECT_EQ(a.allOff, c.allOff);
    EXPECT_EQ(a.events, c.events);
    EXPECT_EQ(a.card.value_or(-1), c.card);
    EXPECT_EQ(a.file, c.file);
  }
}

// A usage error names what was wrong, shows the usage, and says nothing on
// stdout; exit code 2 whatever the mistake.
TEST(RunCommandLine, AUsageErrorNamesTheMistake) {
  // The named text is only a part of the message. For a card of 4 it includes the permitted range,
  // while for -1 the option's name is enough.
  const struct {
    std::vector<std::string> words;
    const char* named;
  } cases[] = {
      {{}, "--by-clock, --by-timer or --all-off is required"},
      {{"--by-timer"}, "FILE is required"},
      {{"--by-clock", "--by-timer", "a.txt"}, "--by-clock excludes --by-timer"},
      {{"--by-day", "a.txt"}, "--by-day"},
      {{"--by-timer", "a.txt", "b.txt"}, "b.txt"},
      {{"--card", "4", "--all-off"}, "not a card address (0 to 3): '4'"},
      {{"--card", "-1", "--all-off"}, "--card"},
      {{"--card", "one", "--all-off"}, "'one'"},
      {{"--card"}, "--card"},
      {{"--all-off", "a.txt"}, "excludes"},
      {{"--all-off", "--by-clock"}, "excludes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    brevant::tools::RunArguments a;
    const Parsed p = parseRun(a, c.words);
    EXPECT_EQ(p.exit, std::optional<int>(2));
    EXPECT_EQ(p.out, "");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with the program's name.
    EXPECT_EQ(p.err.rfind("brevant-run: ", 0), 0u) << p.err;
    EXPECT_NE(p.err.find(c.named), std::string::npos) << p.err;
    // The leading newline in the searched text requires the usage to start on a line of its own,
    // after the message.
    EXPECT_NE(p.err.find("\nusage: brevant-run "), std::string::npos) << p.err;
  }
}

// --help and --version end at once with 0, on stdout, wherever they stand.
TEST(RunCommandLine, HelpAndVersionGoToStdout) {
  // Help and version win over mistakes made before them: card 9 is outside 0 to 3 and --bogus is
  // unknown, yet both rows end with 0 and leave stderr empty.
  const struct {
    std::vector<std::string> words;
    const char* shown;
  } cases[] = {
      {{"--help"}, "Exit status:\n  0 "},
      {{"--by-clock", "-h"}, "  128+N a run by timer stopped by signal N"},
      {{"--version"}, "brevant-run " LORIMET_VERSION},
      {{"--card", "9", "--version"}, "brevant-run " LORIMET_VERSION},
      {{"--card", "9", "--help"}, "Usage: brevant-run "},
      {{"--bogus", "-h"}, "Usage: brevant-run "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    brevant::tools::RunArguments a;
    const Parsed p = parseRun(a, c.words);
    EXPECT_EQ(p.exit, std::optional<int>(0));
    EXPECT_NE(p.out.find(c.shown), std::string::npos) << p.out;
    EXPECT_EQ(p.err, "");
  }
}

TEST(CheckCommandLine, TimelineOptionsNeedTheTimeline) {
  // A set exit column means the parse ends there, and the columns after it are then placeholders.
  // The refused rows include timeline options without --timeline, a length of zero, an hour of 25
  // and an empty picture name.
  const struct {
    std::vector<std::string> words;
    std::optional<int> exit;
    bool timeline, byClock;
    const char* file;
  } cases[] = {
      {{"lamp.txt"}, std::nullopt, false, false, "lamp.txt"},
      {{"-"}, std::nullopt, false, false, "-"},
      {{"--", "--odd.txt"}, std::nullopt, false, false, "--odd.txt"},
      {{"a.txt", "--timeline", "--by-clock", "--from", "18:00", "--for", "2h"}, std::nullopt, true, true, "a.txt"},
      {{"--timeline", "--by-timer", "a.txt"}, std::nullopt, true, false, "a.txt"},
      {{"--by-clock", "a.txt"}, 2, false, false, ""},
      {{"--svg", "p.svg", "a.txt"}, 2, false, false, ""},
      {{"--timeline", "--by-clock", "--by-timer", "a.txt"}, 2, false, false, ""},
      {{"--timeline", "--for", "0s", "a.txt"}, 2, false, false, ""},
      {{"--timeline", "--from", "25:00", "a.txt"}, 2, false, false, ""},
      {{"--timeline", "--svg", "", "a.txt"}, 2, false, false, ""},
      {{"--timeline"}, 2, false, false, ""},
      {{"a.txt", "b.txt"}, 2, false, false, ""},
      {{"--timeline", "--help"}, 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    brevant::tools::CheckArguments a;
    const Parsed p = parseWith("brevant-check", brevant::tools::defineCheckCommandLine, a, c.words);
    EXPECT_EQ(p.exit, c.exit) << p.err;
    // An exit code of 0 counts as set as well, so the --help row also stops here, before the
    // arguments are compared.
    if (c.exit) continue;
    EXPECT_EQ(a.timeline.wanted, c.timeline);
    EXPECT_EQ(a.timeline.play.byClock, c.byClock);
    EXPECT_EQ(a.file, c.file);
  }
}

TEST(CheckCommandLine, TheTimelineTakesItsTimes) {
  brevant::tools::CheckArguments a;
  // Neither --by-clock nor --by-timer is given, and the parse still goes through: with --timeline
  // the choice may be left out.
  const Parsed p = parseWith("brevant-check", brevant::tools::defineCheckCommandLine, a,
                             {"--timeline", "--from", "18:30:05.5", "--for", "90s", "--svg", "p.svg", "x"});
  ASSERT_FALSE(p.exit) << p.err;
  using namespace std::chrono;
  // The fraction is kept: 18:30:05.5 is 66605.5 seconds after midnight.
  EXPECT_EQ(a.timeline.play.from, hours(18) + minutes(30) + seconds(5) + milliseconds(500));
  EXPECT_EQ(a.timeline.play.length, std::optional<brevant::Ticks>(seconds(90)));
  EXPECT_EQ(a.timeline.svg, "p.svg");
}

}  // namespace

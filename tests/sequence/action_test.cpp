/*
 * Checks how the text of an action turns into a function code, a bit number and up to two times,
 * or into nothing when it is malformed. A fixed table pins chosen texts, and a random run then
 * compares matchAction with regular expressions used as a second implementation. The step before
 * it, actionText, is checked separately; the random run imitates its trimming so that matchAction
 * gets text in the form it meets after that step.
 */
#include "sequence/action.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>

#include "sequence/step_table.h"
#include "sequence/white_space.h"

namespace {

using brevant::Action;
using brevant::matchAction;

struct Row {
  const char* text;
  // Empty when matchAction must reject the text.
  std::optional<Action> expected;
};

// Times a form does not have stay 0, and the tests compare them too: ON and OFF must leave both at
// 0, a pulse the second.
Action act(int funct, int bit, int t1 = 0, int t2 = 0) { return Action{funct, bit, t1, t2}; }

// clang-format off
const Row kRows[] = {
    {"ON1", act(brevant::kOn, 1)},
    {"on8", act(brevant::kOn, 8)},
    {"On4", act(brevant::kOn, 4)},
    {"OFF1", act(brevant::kOff, 1)},
    {"oFf7", act(brevant::kOff, 7)},
    {"BL2, 500, 250", act(brevant::kBlink, 2, 500, 250)},
    {"BL2,500,250", act(brevant::kBlink, 2, 500, 250)},
    {"bl3 \t, 1000 ,\t 99999", act(brevant::kBlink, 3, 1000, 99999)},
    {"BL1,0,99", act(brevant::kBlink, 1, 100, 100)},       // raised to 100
    {"BL1,00100,00099", act(brevant::kBlink, 1, 100, 100)},
    {"BL1,\u00A0500\u00A0,\u3000250", act(brevant::kBlink, 1, 500, 250)},  // Unicode blanks
    {"PU8,50", act(brevant::kPulse, 8, 100)},
    {"pu5 , 00000", act(brevant::kPulse, 5, 100)},
    {"PU1,99999", act(brevant::kPulse, 1, 99999)},
    {"PU1,100", act(brevant::kPulse, 1, 100)},
    {"PU1,101", act(brevant::kPulse, 1, 101)},
    // parameter errors
    {"", std::nullopt},
    {"ON 1", std::nullopt},       // blank between keyword and number
    {"ON9", std::nullopt},
    {"ON0", std::nullopt},
    {"ON12", std::nullopt},
    {"ON1 x", std::nullopt},      // trailing text
    {"ON1;", std::nullopt},
    {"ON", std::nullopt},
    {"ONE", std::nullopt},
    {"OF1", std::nullopt},
    {"BL3,500", std::nullopt},    // blink needs two times
    {"BL3,500,250,100", std::nullopt},
    {"BL3,,500,250", std::nullopt},
    {"BL3 500 250", std::nullopt},
    {"BL3,500,", std::nullopt},
    {"BL,500,250", std::nullopt},
    {"PU3,100000", std::nullopt},  // six digits
    {"PU3,100,200", std::nullopt}, // a pulse with two times
    {"PU3", std::nullopt},
    {"PU3,+100", std::nullopt},
    {"PU3,-100", std::nullopt},
    {"PU3,100ms", std::nullopt},
    {"PU3,1e3", std::nullopt},
    {"PU3,\xD9\xA5", std::nullopt},  // an Arabic-Indic five: digits are ASCII only
    {"XON1", std::nullopt},
    {"ON1\xEF\xBF\xBD", std::nullopt},
};
// clang-format on

TEST(Action, MatchesTheFourForms) {
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    const auto got = matchAction(row.text);
    // An ASSERT, because going on after a mismatch would read an empty optional below. It ends the
    // whole test, so later rows are not tried.
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->funct, row.expected->funct);
    EXPECT_EQ(got->bitNr, row.expected->bitNr);
    EXPECT_EQ(got->timer1, row.expected->timer1);
    EXPECT_EQ(got->timer2, row.expected->timer2);
  }
}

TEST(Action, TextAfterTheFirstCommaLosesBlanksAndLeadingCommas) {
  const struct {
    const char* rest;
    const char* text;
  } rows[] = {
      {"ON1", "ON1"},
      {" off1", "off1"},
      {",, pu8,50", "pu8,50"},
      {",  ,ON1  ", "ON1"},
      {" , \t, BL2, 500, 250 \t", "BL2, 500, 250"},
      {"", ""},
      {" , , ", ""},
      {"ON1,", "ON1,"},  // only leading commas go
  };
  // Blanks and commas go from the front in any mixture until other text begins, while at the end
  // only blanks go. The comma left in "ON1," matters: it keeps the text malformed, so matchAction
  // can still refuse it.
  for (const auto& row : rows) EXPECT_EQ(brevant::actionText(row.rest), row.text) << row.rest;
}

// The four patterns as the file format quotes them, groups unnamed; the
// matcher must accept exactly what they accept, ignoring case, with the
// same groups. ASCII text, so \s and \d mean the same to both.
TEST(Action, AcceptsExactlyWhatThePatternsAccept) {
  // In all four patterns group 2 is the bit number; groups 3 and 4, where present, are the times.
  const std::regex::flag_type flags = std::regex::ECMAScript | std::regex::icase;
  const std::regex on("(^ON)([1-8])$", flags);
  const std::regex off("(^OFF)([1-8])$", flags);
  const std::regex bl("(^BL)([1-8])\\s*,\\s*(\\d{1,5})\\s*,\\s*(\\d{1,5})$", flags);
  const std::regex pu("(^PU)([1-8])\\s*,\\s*(\\d{1,5})$", flags);
  // The patterns let at most five digits through, so stoi cannot overflow. Leading zeros are
  // harmless: "00099" is read as 99 and raised to 100.
  const auto raised = [](const std::string& t) { return std::max(100, std::stoi(t)); };

  // The fixed seed makes a build produce the same texts on every run, so a failure can be
  // repeated.
  std::mt19937 random(20071224);
  const auto pick = [&](std::initializer_list<const char*> choices) {
    return std::string(choices.begin()[random() % choices.size()]);
  };
  const auto blanks = [&] { return pick({"", "", " ", "\t", "  ", " \t\v"}); };
  // Gives 0 to 6 digits, one step beyond both ends of the accepted 1 to 5.
  const auto digits = [&] {
    std::string d;
    const int n = static_cast<int>(random() % 7);
    for (int k = 0; k < n; ++k) d += static_cast<char>('0' + random() % 10);
    return d;
  };

  // The codes run from 1 to 4, so element 0 stays unused.
  int matched[5] = {0, 0, 0, 0, 0};  // by function code
  for (int n = 0; n < 20000; ++n) {
    std::string text = pick({"ON", "OFF", "BL", "PU", "on", "oFf", "bl", "Pu", "O", "BLL", "P", ""}) +
                       pick({"1", "8", "5", "0", "9", "", "11", "x"});
    const int times = static_cast<int>(random() % 4);
    // Zero to three times, so every form also gets too few or too many. An empty separator can
    // join two runs of digits into one valid time, so what to expect is left to the patterns, not
    // derived from how the text was built.
    for (int k = 0; k < times; ++k) text += blanks() + pick({",", ",", ",", ";", ""}) + blanks() + digits();
    if (random() % 8 == 0) text += pick({"x", " 1", ",", "ms"});
    // Without this, "ON1" followed by a blank and no digits would fail the pattern, although it is
    // a valid "ON1" once trimmed.
    text = std::string(brevant::white_space::trim(text));  // as actionText leaves it
    SCOPED_TRACE(text);

    std::smatch m;
    std::optional<Action> expected;
    // The keywords exclude one another, so at most one pattern matches and the order of the
    // branches does not matter. If none does, expected stays empty.
    if (std::regex_match(text, m, on)) {
      expected = act(brevant::kOn, std::stoi(m[2]));
    } else if (std::regex_match(text, m, off)) {
      expected = act(brevant::kOff, std::stoi(m[2]));
    } else if (std::regex_match(text, m, bl)) {
      expected = act(brevant::kBlink, std::stoi(m[2]), raised(m[3]), raised(m[4]));
    } else if (std::regex_match(text, m, pu)) {
      expected = act(brevant::kPulse, std::stoi(m[2]), raised(m[3]));
    }
    const auto got = matchAction(text);
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (!got) continue;
    // Counts accepted texts only; the check after the loop needs more than 50 for each code, or a
    // change to the generator could leave a form untested unnoticed.
    ++matched[got->funct];
    EXPECT_EQ(got->funct, expected->funct);
    EXPECT_EQ(got->bitNr, expected->bitNr);
    EXPECT_EQ(got->timer1, expected->timer1);
    EXPECT_EQ(got->timer2, expected->timer2);
  }
  // The texts reached every pattern often enough to mean something.
  for (int funct = 1; funct <= 4; ++funct) EXPECT_GT(matched[funct], 50) << funct;
}

}  // namespace

#include "sequence/time_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using brevant::LocaleForms;
using brevant::TimeFieldError;
using brevant::platform::Ticks;
using Order = LocaleForms::DateOrder;
using namespace std::chrono_literals;

// The forms of a few locales as Qt describes them, spelled out so the
// tests do not depend on the machine's locale.
const LocaleForms kC{"AM", "PM", Order::MDY, '/'};
const LocaleForms kEnUS{"AM", "PM", Order::MDY, '/'};
const LocaleForms kEnGB{"am", "pm", Order::DMY, '/'};
const LocaleForms kDeDE{"AM", "PM", Order::DMY, '.'};
const LocaleForms kHuHU{"de.", "du.", Order::YMD, '.'};
const LocaleForms kKoKR{"\uC624\uC804", "\uC624\uD6C4", Order::YMD, '.'};      // 오전, 오후
const LocaleForms kEsES{"a.\u00A0m.", "p.\u00A0m.", Order::DMY, '/'};          // a no-break space
const LocaleForms kElGR{"\u03C0.\u03BC.", "\u03BC.\u03BC.", Order::DMY, '/'};  // π.μ., μ.μ.
const LocaleForms kTrTR{"\u00D6\u00D6", "\u00D6S", Order::DMY, '.'};           // ÖÖ, ÖS

Ticks hms(int h, int m, int s) { return std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s); }

struct Accepted {
  const char* field;
  const LocaleForms* locale;
  Ticks expected;
};

// clang-format off
const Accepted kAccepted[] = {
    // 24-hour forms
    {"18:30", &kC, hms(18, 30, 0)},
    {"8:05", &kC, hms(8, 5, 0)},
    {"08:05", &kC, hms(8, 5, 0)},
    {"0:00", &kC, hms(0, 0, 0)},
    {"23:59:59", &kC, hms(23, 59, 59)},
    {"0:00:10", &kC, hms(0, 0, 10)},
    {"18:30:00", &kDeDE, hms(18, 30, 0)},
    // fractions, kept in 100 ns units
    {"18:30:00.5", &kC, hms(18, 30, 0) + 500ms},
    {"18:30:00.1234567", &kC, hms(18, 30, 0) + Ticks{1234567}},
    {"0:00:00.0000001", &kC, Ticks{1}},
    {"18:30:00.0", &kC, hms(18, 30, 0)},
    // white space around
    {"  18:30  ", &kC, hms(18, 30, 0)},
    {"\t18:30:00\v", &kC, hms(18, 30, 0)},
    {"\u00A018:30\u3000", &kC, hms(18, 30, 0)},
    // 12-hour forms with the locale's designators, any case
    {"6:30 PM", &kEnUS, hms(18, 30, 0)},
    {"6:30PM", &kEnUS, hms(18, 30, 0)},
    {"6:30:15 pm", &kEnUS, hms(18, 30, 15)},
    {"6:30:15.25 PM", &kEnUS, hms(18, 30, 15) + 250ms},
    {"12:00 AM", &kEnUS, hms(0, 0, 0)},
    {"12:30 PM", &kEnUS, hms(12, 30, 0)},
    {"11:59 am", &kEnUS, hms(11, 59, 0)},
    {"6 PM", &kEnUS, hms(18, 0, 0)},
    {"6:30 pm", &kEnGB, hms(18, 30, 0)},
    {"6:30 du.", &kHuHU, hms(18, 30, 0)},
    {"\uC624\uD6C4 6:30", &kKoKR, hms(18, 30, 0)},  // the designator first
    // a date first: ISO, or the locale's short date; the date is dropped
    {"2007-12-24 18:00:00", &kC, hms(18, 0, 0)},
    {"2007-12-24T18:00:00", &kDeDE, hms(18, 0, 0)},
    {"2007-12-24   6:30 PM", &kEnUS, hms(18, 30, 0)},
    {"12/24/2007 18:00", &kEnUS, hms(18, 0, 0)},
    {"12/24/07 6:00:01 PM", &kEnUS, hms(18, 0, 1)},
    {"24/12/2007 18:00", &kEnGB, hms(18, 0, 0)},
    {"24.12.2007 18:00", &kDeDE, hms(18, 0, 0)},
    {"24.12.07 18:00:30.5", &kDeDE, hms(18, 0, 30) + 500ms},
    {"2007. 12. 24. 18:00", &kHuHU, hms(18, 0, 0)},
    {"2008-02-29 1:00", &kC, hms(1, 0, 0)},
    {"29.02.2000 1:00", &kDeDE, hms(1, 0, 0)},
    // a date alone is midnight
    {"2007-12-24", &kC, hms(0, 0, 0)},
    {"24.12.2007", &kDeDE, hms(0, 0, 0)},
    {" 12/24/2007 ", &kEnUS, hms(0, 0, 0)},
};
// clang-format on

TEST(TimeField, AcceptedForms) {
  for (const auto& row : kAccepted) {
    SCOPED_TRACE(row.field);
    const auto result = brevant::parseTimeField(row.field, *row.locale);
    EXPECT_EQ(result.error, TimeFieldError::None);
    EXPECT_EQ(result.timeOfDay, row.expected);
  }
}

struct Rejected {
  const char* field;
  const LocaleForms* locale;
  TimeFieldError error;
};

// clang-format off
const Rejected kRejected[] = {
    {"", &kC, TimeFieldError::Empty},
    {"   ", &kC, TimeFieldError::Empty},
    {"\t\u00A0", &kC, TimeFieldError::Empty},
    {"24:00", &kC, TimeFieldError::HourRange},
    {"25:00:00", &kC, TimeFieldError::HourRange},
    {"13:00 PM", &kEnUS, TimeFieldError::HourRange},
    {"18:60", &kC, TimeFieldError::MinuteRange},
    {"18:30:60", &kC, TimeFieldError::SecondRange},
    {"ON1", &kC, TimeFieldError::NotATime},
    {"18", &kC, TimeFieldError::NotATime},         // an hour needs minutes or AM/PM
    {"18:", &kC, TimeFieldError::NotATime},
    {":30", &kC, TimeFieldError::NotATime},
    {"18:30:", &kC, TimeFieldError::NotATime},
    {"18:30:00.", &kC, TimeFieldError::NotATime},
    {"18:300", &kC, TimeFieldError::NotATime},
    {"123:00", &kC, TimeFieldError::NotATime},
    {"18.30", &kC, TimeFieldError::NotATime},
    {"18:30 x", &kC, TimeFieldError::NotATime},
    {"18 :30", &kC, TimeFieldError::NotATime},
    {"-1:00", &kC, TimeFieldError::NotATime},
    {"6:30 PM", &kHuHU, TimeFieldError::NotATime},  // not this locale's designator
    {"6:30 PM PM", &kEnUS, TimeFieldError::NotATime},
    {"PM", &kEnUS, TimeFieldError::NotATime},
    {"2007-13-01 18:00", &kC, TimeFieldError::NotATime},
    {"2007-02-29", &kC, TimeFieldError::NotATime},
    {"2007-12-32", &kC, TimeFieldError::NotATime},
    {"2007-12-2418:00", &kC, TimeFieldError::NotATime},
    {"24/12/2007 18:00", &kEnUS, TimeFieldError::NotATime},  // month 24
    {"24.12.2007 18:00", &kEnUS, TimeFieldError::NotATime},  // not this locale's separator
    {"12/24 18:00", &kEnUS, TimeFieldError::NotATime},
    {"18:00 2007-12-24", &kC, TimeFieldError::NotATime},
    {"\xFF", &kC, TimeFieldError::NotATime},
    {"18:3\xEF\xBF\xBD", &kC, TimeFieldError::NotATime},
};
// clang-format on

TEST(TimeField, RejectedForms) {
  for (const auto& row : kRejected) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(brevant::parseTimeField(row.field, *row.locale).error, row.error);
  }
  // A NUL inside the field is a character like any other, not an end.
  EXPECT_EQ(brevant::parseTimeField(std::string_view("18:30\0", 6), kC).error, TimeFieldError::NotATime);
}

TEST(TimeField, FractionsOfAnyLengthKeepTheirFirstSevenDigits) {
  const std::string many(200, '9');
  const struct {
    std::string field;
    Ticks expected;  // or an error when negative
  } rows[] = {
      {"18:30:00.", Ticks{-1}},
      {"18:30:00.5", hms(18, 30, 0) + 500ms},
      {"18:30:00.1234567", hms(18, 30, 0) + Ticks{1234567}},
      {"18:30:00.12345678", hms(18, 30, 0) + Ticks{1234567}},
      {"18:30:00.12345679", hms(18, 30, 0) + Ticks{1234567}},  // dropped, not rounded
      {"23:59:59.99999999", hms(23, 59, 59) + Ticks{9999999}},
      {"23:59:59." + many, hms(23, 59, 59) + Ticks{9999999}},
      {"0:00:00.00000009", Ticks{0}},
      {"0:00:00.0000001" + std::string(100, '0'), Ticks{1}},
      {"6:30:15." + many + " PM", hms(18, 30, 15) + Ticks{9999999}},
      {"18:30:00.12345678x", Ticks{-1}},
      {"18:30:00.1234567 8", Ticks{-1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    const auto result = brevant::parseTimeField(row.field, kEnUS);
    if (row.expected < Ticks{0}) {
      EXPECT_EQ(result.error, TimeFieldError::NotATime);
      continue;
    }
    EXPECT_EQ(result.error, TimeFieldError::None);
    EXPECT_EQ(result.timeOfDay, row.expected);
  }
}

// Designators as people type them: in any case, with whichever blanks the
// keyboard gives, under locales that spell them beyond ASCII.
TEST(TimeField, DesignatorsMatchWithoutCaseAndWithAnyBlanks) {
  const struct {
    const char* field;
    const LocaleForms* locale;
    Ticks expected;  // or NotATime when negative
  } rows[] = {
      {"6:30 p.\u00A0m.", &kEsES, hms(18, 30, 0)},
      {"6:30 p. m.", &kEsES, hms(18, 30, 0)},
      {"6:30 P. M.", &kEsES, hms(18, 30, 0)},
      {"6:30 p.\tm.", &kEsES, hms(18, 30, 0)},
      {"6:30 p. \u2009 m.", &kEsES, hms(18, 30, 0)},  // a run for a run
      {"12:00 A. m.", &kEsES, hms(0, 0, 0)},
      {"6:30 p.m.", &kEsES, Ticks{-1}},  // a blank stands for a blank, not for nothing
      {"6:30 p. m", &kEsES, Ticks{-1}},
      {"6:30 \u03BC.\u03BC.", &kElGR, hms(18, 30, 0)},
      {"6:30 \u039C.\u039C.", &kElGR, hms(18, 30, 0)},  // Μ.Μ.
      {"6:30 \u039C.\u03BC.", &kElGR, hms(18, 30, 0)},  // Μ.μ.
      {"6:30 \u00B5.\u00B5.", &kElGR, hms(18, 30, 0)},  // the micro sign folds to μ
      {"6:30 \u03A0.\u039C.", &kElGR, hms(6, 30, 0)},   // Π.Μ.
      {"\u039C.\u039C. 6:30", &kElGR, hms(18, 30, 0)},  // the designator first
      {"24/12/2007 6:30 \u039C.\u039C.", &kElGR, hms(18, 30, 0)},
      {"6:30 M.M.", &kElGR, Ticks{-1}},  // Latin M is not μ
      {"6:30 \u03BC.\u03BC", &kElGR, Ticks{-1}},
      {"6:30 \u00F6s", &kTrTR, hms(18, 30, 0)},      // ös
      {"6:30 \u00F6\u00D6", &kTrTR, hms(6, 30, 0)},  // öÖ
      {"6:30 os", &kTrTR, Ticks{-1}},
      {"6:30 \xC3", &kTrTR, Ticks{-1}},  // cut inside Ö
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    const auto result = brevant::parseTimeField(row.field, *row.locale);
    if (row.expected < Ticks{0}) {
      EXPECT_EQ(result.error, TimeFieldError::NotATime);
      continue;
    }
    EXPECT_EQ(result.error, TimeFieldError::None);
    EXPECT_EQ(result.timeOfDay, row.expected);
  }
}

TEST(TimeField, FormatsTimesAsHoursMinutesSecondsAndSevenDigits) {
  const struct {
    Ticks t;
    const char* text;
  } rows[] = {
      {hms(7, 5, 0), "07:05:00"},     {hms(0, 0, 0), "00:00:00"},
      {hms(23, 59, 59), "23:59:59"},  {hms(18, 30, 0) + 500ms, "18:30:00.5000000"},
      {Ticks{1}, "00:00:00.0000001"}, {hms(1, 2, 3) + Ticks{1234567}, "01:02:03.1234567"},
  };
  for (const auto& row : rows) EXPECT_EQ(brevant::formatTimeOfDay(row.t), row.text);
}

TEST(TimeField, LocaleFormsFromQtLocaleData) {
  const struct {
    const char* name;
    Order order;
    char separator;
  } rows[] =
      {
          {"en_US", Order::MDY, '/'}, {"en_GB", Order::DMY, '/'}, {"de_DE", Order::DMY, '.'},
          {"hu_HU", Order::YMD, '.'}, {"sv_SE", Order::YMD, '-'}, {"nl_NL", Order::DMY, '-'},
          {"C", Order::MDY, '/'},  // its short date has a month name: the default stays
      };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const LocaleForms forms = LocaleForms::fromLocaleName(row.name);
    EXPECT_EQ(forms.dateOrder, row.order);
    EXPECT_EQ(forms.dateSeparator, row.separator);
    EXPECT_FALSE(forms.am.empty());
    EXPECT_FALSE(forms.pm.empty());
  }
  const LocaleForms us = LocaleForms::fromLocaleName("en_US");
  EXPECT_EQ(us.am, "AM");
  EXPECT_EQ(us.pm, "PM");
  // What a locale gives is what its users' fields are read with.
  const LocaleForms de = LocaleForms::fromLocaleName("de_DE");
  EXPECT_EQ(brevant::parseTimeField("24.12.2007 18:00", de).timeOfDay, hms(18, 0, 0));
}

// Qt's own data for two locales whose designators are not plain ASCII
// letters; skipped where the Qt in use has no such data.
TEST(TimeField, DesignatorsOfQtLocalesAsTyped) {
  const struct {
    const char* name;
    const char* field;
    Ticks expected;
  } rows[] = {
      {"es_ES", "6:30 p. m.", hms(18, 30, 0)},
      {"es_ES", "6:30 P. M.", hms(18, 30, 0)},
      {"el_GR", "6:30 \u039C.\u039C.", hms(18, 30, 0)},
      {"el_GR", "6:30 \u03C0.\u03BC.", hms(6, 30, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.field);
    const LocaleForms forms = LocaleForms::fromLocaleName(row.name);
    if (forms.pm == "PM") GTEST_SKIP() << "no locale data for " << row.name;
    const auto result = brevant::parseTimeField(row.field, forms);
    EXPECT_EQ(result.error, TimeFieldError::None);
    EXPECT_EQ(result.timeOfDay, row.expected);
  }
}

}  // namespace

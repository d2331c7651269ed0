#include "editor/calendar_grid.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "eventfile/text_forms.h"

namespace brimday::editor {
namespace {

TEST(CalendarGrid, WeekdaysAndGridStartFromMonday) {
  static const struct {
    Ymd date;
    int weekday;
    Ymd grid_start;
  } cases[] = {
      {{2024, 6, 14}, 4, {2024, 5, 27}},   // a Friday; June 2024 begins on a Saturday
      {{2024, 7, 1}, 0, {2024, 7, 1}},     // a month that begins on a Monday
      {{1899, 12, 30}, 5, {1899, 11, 27}}, // day 0
      {{1899, 12, 1}, 4, {1899, 11, 27}},  // before day 0
      {{2026, 3, 31}, 1, {2026, 2, 23}},
  };
  for (const auto& c : cases) {
    const DateValue date = EncodeDate(c.date.year, c.date.month, c.date.day);
    const std::string name = WriteIsoDate(date);
    EXPECT_EQ(c.weekday, Weekday(date)) << name;
    EXPECT_EQ(WriteIsoDate(EncodeDate(c.grid_start.year, c.grid_start.month, c.grid_start.day)),
              WriteIsoDate(GridStart(date)))
        << name;
  }
}

// The pop-up started every week on Monday, also under en_US.
TEST(CalendarGrid, WeeksStartOnTheLocalesFirstWeekday) {
  static const struct {
    const char* locale;
    int first;  // as Weekday counts
    Ymd grid_start;  // of June 2024, which begins on a Saturday
  } cases[] = {
      {"en_US.UTF-8", 6, {2024, 5, 26}},
      {"en_GB.UTF-8", 0, {2024, 5, 27}},
      {"de_DE.UTF-8", 0, {2024, 5, 27}},
      {"ar_EG.UTF-8", 5, {2024, 6, 1}},  // Saturday: the month's first day itself
  };
  const std::string before = std::setlocale(LC_TIME, nullptr);
  for (const auto& c : cases) {
    if (std::setlocale(LC_TIME, c.locale) == nullptr) {
      ADD_FAILURE() << c.locale << " is not installed";
      continue;
    }
    const int first = LocaleFirstWeekday();
    EXPECT_EQ(c.first, first) << c.locale;
    EXPECT_EQ(WriteIsoDate(EncodeDate(c.grid_start.year, c.grid_start.month, c.grid_start.day)),
              WriteIsoDate(GridStart(EncodeDate(2024, 6, 14), first)))
        << c.locale;
  }
  std::setlocale(LC_TIME, before.c_str());
}

TEST(CalendarGrid, AddMonthsKeepsTheDayOrClampsIt) {
  static const struct {
    const char* from;
    int months;
    const char* to;
  } cases[] = {
      {"2024-06-14", 1, "2024-07-14"},  {"2024-03-31", -1, "2024-02-29"},
      {"2023-03-31", -1, "2023-02-28"}, {"2024-01-31", 1, "2024-02-29"},
      {"2024-12-15", 1, "2025-01-15"},  {"2024-01-15", -1, "2023-12-15"},
      {"9999-12-31", 1, "9999-12-31"},  {"0001-01-01", -1, "0001-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.to, WriteIsoDate(AddMonths(*ReadIsoDate(c.from), c.months)))
        << c.from << " " << c.months;
  }
}

}  // namespace
}  // namespace brimday::editor

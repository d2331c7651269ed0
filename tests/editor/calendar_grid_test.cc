#include "editor/calendar_grid.h"

#include <gtest/gtest.h>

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

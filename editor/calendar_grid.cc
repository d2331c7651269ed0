#include "editor/calendar_grid.h"

#include <langinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brimday::editor {

int Weekday(DateValue date) {
  // Day 0, 30 December 1899, was a Saturday (5 counting from Monday).
  const long long n = static_cast<long long>(std::floor(date)) + 5;
  return static_cast<int>(((n % 7) + 7) % 7);
}

int LocaleFirstWeekday() {
#ifdef __GLIBC__
  // first_weekday counts from 1 for the day week_1stday falls on: a date
  // (19971130, a Sunday, in most locales) given as a number in the
  // pointer's place.
  const auto origin =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo(_NL_TIME_WEEK_1STDAY)));
  const int first = *nl_langinfo(_NL_TIME_FIRST_WEEKDAY);
  if (first < 1 || first > 7) return 0;
  const int origin_weekday = origin == 19971201 ? 0 : 6;  // Monday : Sunday
  return (origin_weekday + first - 1) % 7;
#else
  return 0;
#endif
}

DateValue GridStart(DateValue date, int first_weekday) {
  const Ymd ymd = DecodeDate(date);
  const DateValue first = EncodeDate(ymd.year, ymd.month, 1);
  return first - ((Weekday(first) - first_weekday) % 7 + 7) % 7;
}

DateValue AddMonths(DateValue date, int months) {
  const Ymd ymd = DecodeDate(date);
  long long index = static_cast<long long>(ymd.year) * 12 + (ymd.month - 1) + months;
  index = std::clamp<long long>(index, 12, 9999LL * 12 + 11);
  const int year = static_cast<int>(index / 12);
  const int month = static_cast<int>(index % 12) + 1;
  return EncodeDate(year, month, std::min(ymd.day, DaysInMonth(year, month)));
}

}  // namespace brimday::editor

#include "editor/calendar_grid.h"

#include <algorithm>
#include <cmath>

namespace brimday::editor {

int Weekday(DateValue date) {
  // Day 0, 30 December 1899, was a Saturday (5 counting from Monday).
  const long long n = static_cast<long long>(std::floor(date)) + 5;
  return static_cast<int>(((n % 7) + 7) % 7);
}

DateValue GridStart(DateValue date) {
  const Ymd ymd = DecodeDate(date);
  const DateValue first = EncodeDate(ymd.year, ymd.month, 1);
  return first - Weekday(first);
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

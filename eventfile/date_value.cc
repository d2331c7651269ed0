// Dates as day counts: the proleptic Gregorian calendar from day to year,
// month and day and back.
#include <cmath>
#include <cstdint>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"

namespace brimday {
namespace {

// Days from 1 January 1970 to y-m-d in the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Day 0 of DateValue, 30 December 1899, in DaysFromCivil's count. Known
// when the program is compiled: a date constant of another file, made while
// the program starts, may be made before this file's constants.
constexpr int64_t kEpoch = DaysFromCivil(1899, 12, 30);
static_assert(kEpoch == -25569, "30 December 1899 lies 25569 days before 1 January 1970");

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

DateValue EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw Error("Invalid argument to date encode", Error::Kind::kBadDate);
  }
  return static_cast<DateValue>(DaysFromCivil(year, month, day) - kEpoch);
}

Ymd DecodeDate(DateValue date) {
  // Far outside years 1..9999 (or not a number) there is no date to give.
  if (!(date > -1e8 && date < 1e8)) return Ymd{};
  const int64_t z = static_cast<int64_t>(std::floor(date)) + kEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  return Ymd{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace brimday

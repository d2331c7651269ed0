#include "events/past_dates.h"

#include <cmath>

#include "engine/check.h"
#include "eventfile/error.h"

namespace brimday {

DateValue WeeklyOnOrAfter(DateValue due, DateValue today) {
  if (due >= today) return due;
  const Ymd next = DecodeDate(due + std::ceil((today - due) / 7) * 7);
  return EncodeDate(next.year, next.month, next.day);  // raises past the year 9999
}

DateValue MonthlyOnOrAfter(DateValue due, DateValue today) {
  if (due >= today) return due;
  const int day = DecodeDate(due).day;
  const Ymd now = DecodeDate(today);
  const DateValue this_month = ClampedDate(now.year, now.month, day);
  if (this_month >= today) return this_month;
  return now.month == 12 ? ClampedDate(now.year + 1, 1, day)
                         : ClampedDate(now.year, now.month + 1, day);
}

DateValue YearlyOnOrAfter(DateValue due, DateValue today) {
  if (due >= today) return due;
  const Ymd d = DecodeDate(due);
  const int year = DecodeDate(today).year;
  const DateValue this_year = ClampedDate(year, d.month, d.day);
  return this_year >= today ? this_year : ClampedDate(year + 1, d.month, d.day);
}

DateValue OccurrenceOnOrAfter(DateValue due, EventKind kind, DateValue today) {
  try {
    switch (kind) {
      case EventKind::kOnce:
        return due;
      case EventKind::kWeekly:
        return WeeklyOnOrAfter(due, today);
      case EventKind::kMonthly:
        return MonthlyOnOrAfter(due, today);
      case EventKind::kYearly:
        break;
    }
    return YearlyOnOrAfter(due, today);
  } catch (const Error&) {
    // The date encoder's own words mean nothing to a person.
    throw Error("That day has passed and its next occurrence would lie past the year 9999",
                Error::Kind::kInvalidInput);
  }
}

}  // namespace brimday

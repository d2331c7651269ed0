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

namespace {

// "29th", "30th", "31st"...
std::string Ordinal(int day) {
  const char* suffix = "th";
  if (day % 100 < 11 || day % 100 > 13) {
    if (day % 10 == 1) suffix = "st";
    if (day % 10 == 2) suffix = "nd";
    if (day % 10 == 3) suffix = "rd";
  }
  return std::to_string(day) + suffix;
}

}  // namespace

std::optional<std::string> ShortMonthNote(DateValue entered, DateValue stored, EventKind kind) {
  const Ymd day = DecodeDate(entered);
  const bool monthly = kind == EventKind::kMonthly && day.day >= 29;
  const bool leap_day = kind == EventKind::kYearly && day.month == 2 && day.day == 29;
  if (!monthly && !leap_day) return std::nullopt;
  // The dates the check moves it to, one step a run, until one falls short
  // of the day (within two years for any of these days), unless the
  // calendar's end comes first.
  DateValue date = stored;
  try {
    for (int step = 0; DecodeDate(date).day == day.day; ++step) {
      if (step > 30) return std::nullopt;
      date = monthly ? NextMonthlyDate(date) : NextYearlyDate(date);
    }
  } catch (const Error&) {
    return std::nullopt;  // past the year 9999
  }
  if (monthly) {
    return "On the " + Ordinal(day.day) + ": shorter months move it to their last day for good.";
  }
  return std::string("On 29 February: common years move it to the 28th for good.");
}

}  // namespace brimday

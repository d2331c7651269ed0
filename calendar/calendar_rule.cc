#include "calendar/calendar_rule.h"

#include <cmath>

namespace brimday {

namespace {

constexpr int kLastYear = 9999;

// Leap years among the years 1..n.
int64_t LeapYearsUpTo(int64_t n) { return n / 4 - n / 100 + n / 400; }

// Whether a month of 31 days (or 30, or February of a common year) has day.
bool MonthHasDay(int year, int month, int day) { return day <= DaysInMonth(year, month); }

}  // namespace

CalendarRule::CalendarRule(EventKind kind, DateValue start)
    : kind_(kind), start_(start), ymd_(DecodeDate(start)) {}

int64_t CalendarRule::StepOf(DateValue date) const {
  const Ymd d = DecodeDate(date);
  switch (kind_) {
    case EventKind::kWeekly:
      return static_cast<int64_t>(std::floor((date - start_) / 7));
    case EventKind::kMonthly:
      return int64_t{d.year - 1} * 12 + (d.month - 1);
    default:
      return d.year;
  }
}

std::optional<DateValue> CalendarRule::DateIn(int64_t step) const {
  switch (kind_) {
    case EventKind::kWeekly:
      return start_ + 7.0 * static_cast<double>(step);
    case EventKind::kMonthly: {
      const int year = static_cast<int>(step / 12) + 1;
      const int month = static_cast<int>(step % 12) + 1;
      if (!MonthHasDay(year, month, ymd_.day)) return std::nullopt;
      return EncodeDate(year, month, ymd_.day);
    }
    default: {
      const int year = static_cast<int>(step);
      if (!MonthHasDay(year, ymd_.month, ymd_.day)) return std::nullopt;
      return EncodeDate(year, ymd_.month, ymd_.day);
    }
  }
}

int64_t CalendarRule::FilledBefore(int64_t step) const {
  const int day = ymd_.day;
  switch (kind_) {
    case EventKind::kWeekly:
      return step;
    case EventKind::kMonthly: {
      // Steps before step cover `years` whole years from the year 1 and then
      // the first `months` months of the next year.
      const int64_t years = step / 12;
      const int months = static_cast<int>(step % 12);
      int64_t filled = 0;
      for (int month = 1; month <= 12; ++month) {
        const int64_t times = years + (month <= months ? 1 : 0);
        if (month != 2) {
          // Any year will do: only February's length changes.
          if (MonthHasDay(2001, month, day)) filled += times;
        } else if (day <= 28) {
          filled += times;
        } else if (day == 29) {
          filled += LeapYearsUpTo(years) +
                    (months >= 2 && IsLeapYear(static_cast<int>(years) + 1) ? 1 : 0);
        }
      }
      return filled;
    }
    default:
      // Years 1..step-1; 29 February only in the leap ones.
      return ymd_.month == 2 && day == 29 ? LeapYearsUpTo(step - 1) : step - 1;
  }
}

int64_t CalendarRule::LastStep() const {
  switch (kind_) {
    case EventKind::kWeekly:
      return StepOf(EncodeDate(kLastYear, 12, 31));
    case EventKind::kMonthly:
      return int64_t{kLastYear} * 12 - 1;
    default:
      return kLastYear;
  }
}

int64_t CalendarRule::Count() const {
  return FilledBefore(LastStep() + 1) - FilledBefore(StepOf(start_));
}

int64_t CalendarRule::CountBefore(DateValue date) const {
  if (date <= start_) return 0;
  // The step of a date past the last has no date of its own to compare.
  if (date > EncodeDate(kLastYear, 12, 31)) return Count();
  const int64_t step = StepOf(date);
  int64_t count = FilledBefore(step) - FilledBefore(StepOf(start_));
  const std::optional<DateValue> in_step = DateIn(step);
  if (in_step && *in_step < date) ++count;
  return count;
}

std::optional<DateValue> CalendarRule::Occurrence(int64_t n) const {
  if (n < 0) return std::nullopt;
  const int64_t first = StepOf(start_);
  const int64_t base = FilledBefore(first);
  // The first step whose occurrences from start number more than n.
  int64_t low = first, high = LastStep() + 1;
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (FilledBefore(mid + 1) - base > n) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  if (low > LastStep()) return std::nullopt;
  return DateIn(low);
}

}  // namespace brimday

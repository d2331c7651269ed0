#ifndef BRIMDAY_CALENDAR_CALENDAR_RULE_H_
#define BRIMDAY_CALENDAR_CALENDAR_RULE_H_

// The dates a calendar program shows for a plain repeat rule, worked out by
// arithmetic so that a rule starting in the year 1 costs no more than one
// starting last week (an imported file may hold thousands of them).

#include <cstdint>
#include <optional>

#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {

// The occurrences of RRULE:FREQ=WEEKLY|MONTHLY|YEARLY (interval 1, no BY
// parts beyond start's own day) from DTSTART start, as iCalendar defines
// them: a day a month lacks is no occurrence, so a monthly rule on the 31st
// skips the 30-day months and February, and a yearly rule on 29 February
// falls in leap years only. This is what a calendar shows; the check instead
// moves such an event to the shorter month's last day (NextMonthlyDate).
class CalendarRule {
 public:
  // kind is weekly, monthly or yearly.
  CalendarRule(EventKind kind, DateValue start);

  // How many occurrences fall before date (0 when date is start or earlier;
  // Count() when date lies past the year 9999).
  int64_t CountBefore(DateValue date) const;
  // How many occurrences fall in the years up to 9999, the last a date can
  // lie in: a series of no fewer repeats, for this program, for ever.
  int64_t Count() const;
  // Occurrence n, counting start as 0; nullopt when it lies past the year 9999.
  std::optional<DateValue> Occurrence(int64_t n) const;

 private:
  // A rule's steps are numbered: weeks from start, months from January of
  // the year 1, or years. A step holds one occurrence or none.
  int64_t StepOf(DateValue date) const;
  // The occurrence in step, if that step has one.
  std::optional<DateValue> DateIn(int64_t step) const;
  // How many of the steps before step hold an occurrence.
  int64_t FilledBefore(int64_t step) const;
  int64_t LastStep() const;

  EventKind kind_;
  DateValue start_;
  Ymd ymd_;
};

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_CALENDAR_RULE_H_

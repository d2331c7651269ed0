#ifndef BRIMDAY_EVENTS_PAST_DATES_H_
#define BRIMDAY_EVENTS_PAST_DATES_H_

// Where a repeating event entered with a date already past belongs: at its
// first occurrence on or after today, so that the check shows it when it next
// comes instead of as expired (a birthday entered with its year of birth).

#include <optional>
#include <string>

#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {

// Each returns due itself when it is today or later. Otherwise:
// weekly, the first day on or after today on due's weekday;
// monthly, due's day in this month, or in the next when that has passed;
// yearly, due's day and month this year, or next year when that has passed.
// A day the month lacks falls on its last day, as the check clamps it when it
// moves an event on (31 -> 30 April, 29 February -> 28 February in a common
// year), while the day kept is always due's own (a 31st stays the 31st
// wherever the month has one). Throws Error when the occurrence would lie
// past the year 9999.
DateValue WeeklyOnOrAfter(DateValue due, DateValue today);
DateValue MonthlyOnOrAfter(DateValue due, DateValue today);
DateValue YearlyOnOrAfter(DateValue due, DateValue today);

// The one of the three above for kind; a one-off event's due itself.
DateValue OccurrenceOnOrAfter(DateValue due, EventKind kind, DateValue today);

// What a person should be told of a monthly event on the 29th, 30th or 31st
// and of a yearly one on 29 February: a month (or year) without that day
// takes it to its last day, and as the file holds only the next date, it
// stays on that day from then on ("On the 31st: shorter months move it to
// their last day for good."). entered: the date as the person gave it;
// stored: where it is stored (its next occurrence, itself on a shorter
// month's last day when so moved). nullopt for every other event, and when
// the calendar ends before such a month comes.
std::optional<std::string> ShortMonthNote(DateValue entered, DateValue stored, EventKind kind);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_PAST_DATES_H_

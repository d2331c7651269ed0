#ifndef BRIMDAY_CALENDAR_RULE_OCCURRENCE_H_
#define BRIMDAY_CALENDAR_RULE_OCCURRENCE_H_

// When a rule-event of the sidecar (repeat_sidecar.h) falls, as libical
// expands its VEVENT: whole days only, as every event of this program.

#include <optional>

#include "calendar/repeat_sidecar.h"
#include "eventfile/text_forms.h"

namespace brimday {

// The last year a series is followed into: a rule whose next day lies
// beyond it (or that libical can find no more days of) is over.
inline constexpr int kLastOccurrenceYear = kLastIcalYear;

// The most days of a rule one search walks (from DTSTART for a rule with a
// COUNT, from the day asked otherwise): a series whose next day lies
// further is taken as over, so that no rule makes a search run for ever.
inline constexpr long kMaxWalkedDays = 1000000;

// The first day on or after date that series falls on: the days of its
// master's RRULE from its DTSTART (libical's icalrecur_iterator, honouring
// COUNT and UNTIL; DTSTART alone without a rule) and its RDATEs, less its
// EXDATEs, each overridden occurrence (by RECURRENCE-ID) on its override's
// DTSTART day instead, or on none when the override is STATUS:CANCELLED.
// An override of a day that is no occurrence counts for nothing. Two
// occurrences on one day are that day once. nullopt when no occurrence
// falls on or after date (or within kMaxWalkedDays): the series is over.
std::optional<DateValue> NextOccurrence(const RuleSeries& series, DateValue date);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_RULE_OCCURRENCE_H_

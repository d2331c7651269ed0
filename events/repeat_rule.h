#ifndef BRIMDAY_EVENTS_REPEAT_RULE_H_
#define BRIMDAY_EVENTS_REPEAT_RULE_H_

// How an event repeats when a record's four kinds cannot say it: what an
// iCalendar RRULE (RFC 5545, 3.3.10) says that a person can ask for of a
// whole-day event, with the event's left-out dates (EXDATE). The model only:
// it neither expands a rule nor links libical, so every front end and the
// companion's ordinary commands can read, write and word rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/record_flags.h"
#include "eventfile/text_forms.h"

namespace brimday {

enum class RepeatFrequency { kDaily, kWeekly, kMonthly, kYearly };

// A weekday of BYDAY, with its place in the month or year: ordinal 0 is
// every such weekday; 1..5 the first to fifth, -1..-5 the last to fifth
// last (only for monthly and yearly rules, as RFC 5545 allows).
struct RuleWeekday {
  int ordinal = 0;
  int weekday = 1;  // 0 Sunday .. 6 Saturday
  bool operator==(const RuleWeekday& o) const {
    return ordinal == o.ordinal && weekday == o.weekday;
  }
  bool operator!=(const RuleWeekday& o) const { return !(*this == o); }
};

// One rule. Empty lists leave that part out (the rule then takes it from
// the event's first date, as RFC 5545 says); lists keep the order given.
struct RepeatRule {
  RepeatFrequency frequency = RepeatFrequency::kWeekly;
  int interval = 1;                   // INTERVAL, 1 and up
  std::vector<RuleWeekday> weekdays;  // BYDAY
  std::vector<int> month_days;        // BYMONTHDAY: 1..31, or -1 (last) .. -31
  std::vector<int> months;            // BYMONTH: 1..12
  std::vector<int> set_positions;     // BYSETPOS: 1..366 or -1..-366
  int week_start = 1;                 // WKST, 0 Sunday .. 6 Saturday; Monday unless given
  std::optional<int> count;           // COUNT, 1 and up; never with until
  std::optional<DateValue> until;     // UNTIL, a whole date, that day included
  std::vector<DateValue> exdates;     // the event's EXDATE dates, not part of the RRULE

  bool operator==(const RepeatRule& o) const;
  bool operator!=(const RepeatRule& o) const { return !(*this == o); }
};

// The rule as an RRULE property's value, its parts in a fixed order and
// defaults left out: "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU", "FREQ=MONTHLY;
// BYDAY=-1FR;UNTIL=20270630". UNTIL is a DATE, as a whole-day DTSTART
// requires. The exdates are not written (they are the event's EXDATE).
// rule must be one RepeatRuleProblem accepts.
std::string RruleText(const RepeatRule& rule);

// Reads an RRULE value: its parts in any order, names and values in any
// case (as RFC 5545 allows), a trailing ';' taken. UNTIL may be a DATE or
// a DATE-TIME, of which only the date is kept (a whole-day event occurs
// on dates). The result has no exdates. Throws Error of kind kInvalidInput
// naming the part, never dropping one silently:
//   - a part Brimday cannot keep: FREQ=HOURLY and finer, BYHOUR, BYMINUTE,
//     BYSECOND (times), BYWEEKNO, BYYEARDAY, RSCALE, SKIP, any unknown name:
//     "the repeat rule's part 'BYHOUR=9' is not one Brimday can keep";
//   - a value that does not read or a part given twice: "the repeat rule's
//     part 'INTERVAL=0' is not valid";
//   - no FREQ, or a rule RepeatRuleProblem refuses, with that sentence.
RepeatRule ReadRrule(std::string_view text);

// Why rule is not one RFC 5545 allows or Brimday keeps, as a sentence; an
// empty string when it is fine: no COUNT with UNTIL, an interval and a
// count of at least 1, BYDAY ordinals only in monthly and yearly rules,
// BYMONTHDAY not in weekly ones, values in their ranges.
std::string RepeatRuleProblem(const RepeatRule& rule);

// The record kind that repeats exactly as rule does from start, when it
// is one: weekly, monthly or yearly with interval 1, no other parts than
// those that restate start's weekday, day or month, no end and no exdates.
// A monthly rule from a 29th to 31st and a yearly one from 29 February are
// none: the record would move to a shorter month's last day, the rule
// passes such months over. nullopt when the event needs its rule kept
// beside the file. (A one-off event has no rule at all.)
std::optional<EventKind> PlainKindOf(const RepeatRule& rule, DateValue start);

}  // namespace brimday

#endif  // BRIMDAY_EVENTS_REPEAT_RULE_H_

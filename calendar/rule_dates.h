#ifndef BRIMDAY_CALENDAR_RULE_DATES_H_
#define BRIMDAY_CALENDAR_RULE_DATES_H_

// A RepeatRule (events/repeat_rule.h) as a rule-event's VEVENT and back, and
// the days it falls on, as the sidecar's expansion (rule_occurrence.h) finds
// them: what a front end needs to show a rule before it is saved, and to
// offer a saved series' rule for editing.

#include <optional>
#include <vector>

#include "calendar/repeat_sidecar.h"
#include "calendar/vevent.h"
#include "eventfile/text_forms.h"
#include "events/repeat_rule.h"

namespace brimday {

// A VEVENT of rule from start: DTSTART;VALUE=DATE start, the RRULE
// (RruleText) and one EXDATE;VALUE=DATE per left-out date. No UID, SUMMARY
// or alarm: the caller adds what the series needs. rule must be one
// RepeatRuleProblem accepts.
IcalComponentPtr RuleVevent(const RepeatRule& rule, DateValue start);

// The first n days rule falls on from start on (start itself when it is
// one), in order, as the series saved from them holds them: one whose
// DTSTART is moved on to its first day (FirstRuleDay), so that a COUNT
// counts from there. Fewer when the rule ends sooner (its count, its until
// date, kLastOccurrenceYear).
std::vector<DateValue> NextRuleDates(const RepeatRule& rule, DateValue start, int n);

// The first day on or after date that master's RRULE falls on, its own
// DTSTART and EXDATEs aside (a left-out first day is still the series'
// first, as a COUNT counts it): the DTSTART a series asked to start on date
// is given, so that a rule never falls on a day it does not say. date for a
// master without an RRULE; nullopt when the rule falls on no such day.
std::optional<DateValue> FirstRuleDay(icalcomponent* master, DateValue date);

// The rule of a series, when a RepeatRule says the whole series: its
// master's RRULE read by ReadRrule, with its EXDATE days. nullopt (a series
// brought in from elsewhere that no RepeatRule can say) when the master has
// no RRULE, two, or one ReadRrule refuses, an EXDATE that is no day, any
// RDATE, or the series has an overridden occurrence: a rule that dropped
// those would offer, and on saving write, a series that falls on other
// days. The one reading of a series' rule: the window's and the
// companion's edits both use it.
std::optional<RepeatRule> RuleOfSeries(const RuleSeries& series);

// The day of the series' DTSTART (its first date as first given); nullopt
// when it is no day.
std::optional<DateValue> SeriesStart(const RuleSeries& series);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_RULE_DATES_H_

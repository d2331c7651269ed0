#ifndef BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_
#define BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_

// What writing a VEVENT (vevent_export.cc), reading one (vevent_import.cc)
// and reading its repeat rule (vevent_rule.cc) share. Not part of the
// library's API.

#include <libical/ical.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calendar/import_item.h"
#include "calendar/vevent.h"
#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {
namespace internal {

// The most octets of a line of iCalendar text, its line break not counted
// (RFC 5545, 3.1).
inline constexpr size_t kMaxLineOctets = 75;

inline const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// 0 for Sunday .. 6 for Saturday (day 0, 30 December 1899, was a Saturday).
inline int WeekdayOf(DateValue date) {
  const auto days = static_cast<int64_t>(date);
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

// ItemOfComponent's item, and whether a VEVENT skipped because no record
// can repeat as it does (its rule, its list of dates, its left-out dates,
// its end) is one a series of the sidecar can hold (series_wanted).
ImportItem ReadItem(icalcomponent* component, const std::string& source,
                    const ImportOptions& options, bool& series_wanted);

// The record of the series of VEVENT c (in its calendar, for its TZIDs)
// whose next occurrence is due: a one-off of c's summary, warning days
// from its alarms as ItemOfComponent reads them, what it loses noted; or c
// skipped when that cannot be a record (its message, its date, its alarm).
ImportItem SeriesItemOf(icalcomponent* c, const std::string& source, DateValue due,
                        const ImportOptions& options);

// Why a rule cannot be an event of kind starting on start, as the rule in
// words ("every 2 weeks", "the third Thursday", "on weekdays"); nullopt
// when it repeats as kind does: every week, month or year on start's own
// day.
std::optional<std::string> RuleProblem(const icalrecurrencetype& rule, EventKind kind,
                                       DateValue start);

// Whether a rule repeats within a day (by the hour, minute or second) or
// in a calendar other than the Gregorian: what a whole-day event cannot say.
bool WithinADay(const icalrecurrencetype& rule);

// The kind a rule's frequency repeats as; nullopt, with reason set to the
// rule in words ("every 2 days", "on weekdays"), when it has none.
std::optional<EventKind> KindOfRule(const icalrecurrencetype& rule, std::string& reason);

// The year a series from start that a count or an end date ends had its
// last occurrence, when that lies before today; nullopt for a series that
// goes on, or whose end lies too many occurrences away to look for.
std::optional<int> EndedIn(const icalrecurrencetype& rule, DateValue start, DateValue today);

// The text of each RRULE of component that libical could not read (it
// drops such a property and leaves an X-LIC-ERROR that quotes it).
std::vector<std::string> UnreadRules(icalcomponent* component);

// A vCalendar 1.0 rule ("W1 MO #0", "MD1 15 20251231T000000", "MP3 2- FR
// #17") as the RFC 5545 rule it means: #N is a count of N occurrences, the
// start among them; #0 repeats for ever; an end date is the last day it may
// fall on; neither means a count of 2. nullopt when text is no such rule.
std::optional<icalrecurrencetype> VcalendarRule(const std::string& text);

// The reason for a rule that cannot be read, quoting it (cut short, one
// line): "a repeat rule that cannot be read: FREQ=FORTNIGHTLY".
std::string UnreadableRule(const std::string& text);

// A date or date-time as the local date it falls on (a date-time with a
// zone in the local time zone, TZ); nullopt when it is none or lies outside
// the years 1..9999.
std::optional<DateValue> LocalDate(const icaltimetype& t);

// The days from its event's start to the day of an alarm that the warning
// days may be read from (a negative number, or 0 for the start's own day).
// For an event that starts on a whole day (a to-do due on one), the day the
// alarm falls on, its start being that day's first moment: "-PT15H" and
// "-P1D" give -1, "-PT0M" and "PT9H" 0. For a timed start, only an alarm a
// whole number of days before it or at it (as for an alarm outside any
// VEVENT or VTODO). nullopt for any other alarm: at a moment, after the
// start's day, from the end.
std::optional<int64_t> WholeDaysFromStart(icalcomponent* alarm);

// The seconds from its event's start to an alarm (negative: before it), as
// its TRIGGER says; nullopt for one at a moment, or from the end.
std::optional<int64_t> SecondsFromStart(icalcomponent* alarm);

// The alarm of a VEVENT or VTODO that its warning days and acknowledgement
// are read from: of the alarms above, the earliest (the first of equals);
// nullptr when it has none.
icalcomponent* WarningAlarm(icalcomponent* component);

// Removes every property of kind from c.
void RemoveAll(icalcomponent* c, icalproperty_kind kind);

// Sets the SUMMARY of a VEVENT to message, in its place where it has one.
void SetSummary(icalcomponent* vevent, const std::string& message);

// Sets the trigger of vevent's warning alarm (WarningAlarm) to warn days
// before the start (after it for a negative number), as the export writes
// one; where it has none, adds a display alarm saying message. An alarm's
// own DESCRIPTION is left as it is.
void SetWarnDays(icalcomponent* vevent, int32_t warn, const std::string& message);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_

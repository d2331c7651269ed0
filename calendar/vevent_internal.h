#ifndef BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_
#define BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_

// What writing a VEVENT (vevent_export.cc), reading one (vevent_import.cc)
// and reading its repeat rule (vevent_rule.cc) share. Not part of the
// library's API.

#include <libical/ical.h>

#include <cstdint>
#include <optional>
#include <string>

#include "eventfile/text_forms.h"
#include "events/event.h"

namespace brimday {
namespace internal {

inline const char* const kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// 0 for Sunday .. 6 for Saturday (day 0, 30 December 1899, was a Saturday).
inline int WeekdayOf(DateValue date) {
  const auto days = static_cast<int64_t>(date);
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

// Why a rule cannot be an event of kind starting on start; nullopt when it
// repeats as kind does: every week, month or year on start's own day.
std::optional<std::string> RuleProblem(const icalrecurrencetype& rule, EventKind kind,
                                       DateValue start);

// The kind a rule's frequency repeats as, or why it has none.
std::optional<EventKind> KindOfFrequency(icalrecurrencetype_frequency freq, std::string& reason);

// A date or date-time as the local date it falls on (a date-time with a
// zone in the local time zone, TZ); nullopt when it is none or lies outside
// the years 1..9999.
std::optional<DateValue> LocalDate(const icaltimetype& t);

// The days from its event's start to an alarm that the warning days may be
// read from: one triggered a whole number of days before the start (a
// negative number) or at it (0). nullopt for any other alarm: at a moment, at
// a time of day, after the start, from the end.
std::optional<int64_t> WholeDaysFromStart(icalcomponent* alarm);

// The alarm of a VEVENT or VTODO that its warning days and acknowledgement
// are read from: of the alarms above, the earliest (the first of equals);
// nullptr when it has none.
icalcomponent* WarningAlarm(icalcomponent* component);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VEVENT_INTERNAL_H_

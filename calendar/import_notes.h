#ifndef BRIMDAY_CALENDAR_IMPORT_NOTES_H_
#define BRIMDAY_CALENDAR_IMPORT_NOTES_H_

// What an imported calendar entry loses on the way to an event, said in the
// note of its row: the event file holds days, so a time of day and an alarm
// at a time go. Not part of the library's API.

#include <libical/ical.h>

#include <cstdint>
#include <string>

namespace brimday {
namespace internal {

// The note for an entry (VEVENT or VTODO) kept as an event with warn_days
// warning days, or empty when nothing is lost; each ends in how the event
// is reminded instead. A start (a to-do's due) at a time of day: "at 23:30,
// reminded on its day", the time in the local time zone (TZ) as its day is;
// midnight, the day's own start, is none.
// Its earliest alarm before the start, when not a whole number of days
// before it: "alarm 30 minutes before, reminded on its day", "alarm 1 day
// 12 hours before, reminded 1 day before". Both: "at 09:00, alarm 2 hours
// before, reminded on its day".
std::string LostDetailsNote(icalcomponent* component, int32_t warn_days);

// note followed by more, apart by "; " when both say something.
std::string JoinNotes(const std::string& note, const std::string& more);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_IMPORT_NOTES_H_

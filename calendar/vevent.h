#ifndef BRIMDAY_CALENDAR_VEVENT_H_
#define BRIMDAY_CALENDAR_VEVENT_H_

// The one mapping between an event and an iCalendar component, used by
// every front end's import and export (docs/calendar-mapping.md):
//
//   due date         <-> DTSTART;VALUE=DATE
//   kind             <-> no RRULE (one-off), RRULE:FREQ=WEEKLY|MONTHLY|YEARLY
//   message          <-> SUMMARY (one line of at most 255 bytes, no control
//                        characters: the event file's own rules)
//   warning days     <-> VALARM: ACTION:DISPLAY, TRIGGER;RELATED=START:-PnD
//   acknowledged     <-> the alarm's ACKNOWLEDGED (RFC 9074)
//   (none)            -> UID from the kind, the message and the day the event
//                        repeats on, so that it stays the same while the
//                        check moves the event on
//
// A calendar and the check agree on every date of a repeating event except
// a monthly one on the 29th to the 31st and a yearly one on 29 February:
// iCalendar leaves such a date out of the months (years) that lack it, while
// the check moves the event to that month's last day and keeps that day
// from then on. The export writes the rule that is exact up to that month.

#include <libical/ical.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "calendar/import_item.h"
#include "events/event.h"

namespace brimday {

struct IcalComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
// A libical component this program owns.
using IcalComponentPtr = std::unique_ptr<icalcomponent, IcalComponentFree>;

// The last year libical writes (and with it most calendar programs take).
inline constexpr int kLastIcalYear = 3000;

// Why a one-off event before the reading day is not read.
inline constexpr char kInThePast[] = "in the past";

// The UID an event is exported under: the same for every due date the
// check moves it on to (kind, message and the weekday, day of the month or
// day and month it repeats on; the date itself for a one-off event).
std::string EventUid(EventKind kind, DateValue due, std::string_view message);

// The VEVENT of a readable event whose kind is kind, due by kLastIcalYear,
// stamped (DTSTAMP) at stamp. A message that is not UTF-8 is taken as
// Windows-1252.
IcalComponentPtr VeventOf(const EventView& event, EventKind kind, std::time_t stamp);

// The text of VeventOf's VEVENT written straight from an event, without
// building libical's components: byte for byte what IcsText writes of that
// VEVENT alone (CRLF line breaks, lines folded at 75 octets, text escaped
// as libical escapes it), at a fraction of the cost. For an export of many
// events; one writer serves every event of one stamp.
class VeventWriter {
 public:
  explicit VeventWriter(std::time_t stamp);

  // Appends to out the text of VeventOf(event, kind, stamp) (the same
  // preconditions), ending in a line break.
  void Append(const EventView& event, EventKind kind, std::string& out);

 private:
  std::time_t stamp_;
  // "DTSTAMP:...\r\n", as libical writes the stamp.
  std::string stamp_line_;
  // One logical line before it is folded, kept from line to line.
  std::string line_;
};

// Changes a VEVENT that ItemOfComponent reads as was (of kind was_kind) so
// that it reads as event (of kind kind) on read.today, keeping all that the
// mapping does not own: its UID, its other programs' properties (LOCATION,
// DESCRIPTION, ATTENDEEs, CATEGORIES, X- properties), its other alarms. Of
// what the mapping owns, only what event changes from was:
//   - the date or the kind: DTSTART and its DTEND moved by whole days, a
//     time of day and time zone kept where the event still falls on its
//     day (else a date, lasting that day), and the RRULE where it no
//     longer fits. A repeating event whose series already comes round on
//     the new date (the check moving it on) keeps its start, and one moved
//     by some days has its start moved by as many where that gives the new
//     date; unless exact_start asks for the date itself (an event this
//     program wrote).
//   - the message: SUMMARY, and the warning alarm's DESCRIPTION when it
//     said the same.
//   - the warning days or the acknowledgement, and with a new date (the
//     acknowledgement counts from it): the TRIGGER and ACKNOWLEDGED of the
//     alarm they are read from, or VeventOf's alarm where there is none and
//     one is needed; an alarm they would be read from instead goes.
// DTSTAMP and LAST-MODIFIED become stamp; SEQUENCE goes up by one when the
// start or the rule changed (RFC 5546's significant change). The VEVENT
// must lie in its calendar while this runs, for its TZIDs. A VEVENT whose
// times lie in a time zone the readers refuse (ics_limits.h) is left as it
// is: ReadIcs skips such an event.
void UpdateVevent(icalcomponent* vevent, const EventView& was, EventKind was_kind,
                  const EventView& event, EventKind kind, bool exact_start,
                  const ImportOptions& read, std::time_t stamp);

// What a VEVENT, or a VTODO by its DUE, becomes: an item to add, or one
// skipped with its reason (a VJOURNAL: "a journal entry"). A timed start becomes its date in the local time
// zone (TZ); source names the file it came from.
ImportItem ItemOfComponent(icalcomponent* component, const std::string& source,
                           const ImportOptions& options);

// A VEVENT or VTODO skipped with reason, named by its summary and the day
// its start (a to-do's due date) is written on, without its time zone.
ImportItem SkippedComponent(icalcomponent* component, const std::string& source,
                            const std::string& reason);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_VEVENT_H_

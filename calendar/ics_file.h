#ifndef BRIMDAY_CALENDAR_ICS_FILE_H_
#define BRIMDAY_CALENDAR_ICS_FILE_H_

// Whole iCalendar files (RFC 5545) in and out, through libical and the
// mapping of vevent.h.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/import_item.h"
#include "calendar/repeat_sidecar.h"
#include "calendar/vevent.h"
#include "events/event.h"
#include "events/event_index.h"

namespace brimday {

// The entries of an iCalendar text: each VEVENT, VTODO and VJOURNAL of
// every VCALENDAR in it, in order, as items to add or skipped with their
// reason (a journal entry always skipped, a to-do without a due date too).
// The bytes may be UTF-8 (with or without a byte-order mark), UTF-16 or
// Windows-1252 (Utf8OfFile). source names the file in the items and in
// errors. Throws Error (kInvalidInput) for text that holds no calendar, or
// a zero byte.
std::vector<ImportItem> ReadIcs(std::string_view bytes, const std::string& source,
                                const ImportOptions& options);

// What an export wrote: how many events, and those left out.
struct IcsExportCounts {
  int written = 0;
  // Each event left out: the line of its record and why.
  std::vector<EventProblem> left_out;
};

// An export: the calendar's text, and the events left out of it.
struct IcsExport : IcsExportCounts {
  std::string text;
};

// The PRODID of every calendar this program writes: a reader knows its own
// calendars by it.
inline constexpr char kIcsProdId[] = "-//Brimday//Brimday reminders//EN";

// An empty VCALENDAR as every calendar this program writes starts: VERSION,
// PRODID and CALSCALE.
IcalComponentPtr NewIcsCalendar();

// A VCALENDAR's text as WriteIcs writes it: CRLF line breaks, lines folded.
std::string IcsText(icalcomponent* calendar);

// The events as one VCALENDAR: CRLF line breaks, lines folded at 75 octets
// (never inside a UTF-8 character), text escaped, PRODID, VERSION and a
// DTSTAMP of stamp. A record the check cannot read, whose kind flags do not
// name one kind, or that is due after kLastIcalYear, is left out and named.
IcsExport WriteIcs(const EventViews& events, std::time_t stamp);

// The text WriteIcs makes, handed to out in pieces as it is made (the
// calendar's first lines, each event, the last line), so that an export
// holds one event's text at a time, never the whole calendar's. The pieces
// end at line breaks; joined they are WriteIcs's text byte for byte.
IcsExportCounts WriteIcs(const EventViews& events, std::time_t stamp,
                         const std::function<void(std::string_view)>& out);

// The rule-events an export writes as they are: the sidecar's series
// (SidecarEntries of the file at path, repeat_sidecar.h).
struct ExportedSeries {
  std::string path;
  std::vector<SidecarEntry> entries;
};

// The series of the sidecar beside the event file at event_path, for an
// export; none when it has none. Errors: SidecarEntries' and
// ReadSidecarText's (a damaged sidecar names its line).
ExportedSeries SeriesToExport(const std::string& event_path);

// WriteIcs as above, but each one-off record that is a series' record (its
// date, warning days and message, each series' own once) is written as its
// series: the master VEVENT as the sidecar holds it (its UID, DTSTART as
// first given, RRULE, EXDATE, RDATE, alarms, SUMMARY and what else another
// program gave it; not the line naming its record), then its overrides. A
// series whose record is not in the file (the step has yet to move it on)
// is not written. Errors also ReadEntry's, for a series that does not read.
IcsExportCounts WriteIcs(const EventViews& events, const ExportedSeries& series, std::time_t stamp,
                         const std::function<void(std::string_view)>& out);

// Text with its lines folded as iCalendar asks: a line longer than 75
// octets goes on in lines that start with a space, each at most 75 octets
// with that space. Lines end with CRLF; the text's folds, if any, are
// undone first.
std::string FoldIcsLines(std::string_view text);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_ICS_FILE_H_

#ifndef BRIMDAY_CALENDAR_SERIES_IMPORT_H_
#define BRIMDAY_CALENDAR_SERIES_IMPORT_H_

// What the iCalendar reader (ics_file.cc) needs to keep an event that no
// record can repeat as a series of the sidecar (repeat_sidecar.h). Not part
// of the library's API.

#include <libical/ical.h>

#include <optional>
#include <string>

#include "calendar/import_item.h"
#include "calendar/repeat_sidecar.h"
#include "eventfile/text_forms.h"

namespace brimday {
namespace internal {

// A copy of VEVENT c, which lies in its calendar (for its TZIDs), as a
// series of the sidecar holds it: every property and alarm kept as it is,
// but a start, occurrence (RECURRENCE-ID), left-out or extra date at a time
// of day becomes the local day it falls on (TZ), as the import rounds every
// time to its day; with a timed start its end (DTEND, DURATION) goes and
// the rule's UNTIL becomes a day too, as RFC 5545 asks of a whole-day
// start. libical's notes of lines it could not read (X-LIC-ERROR) and a
// record line of this program's (kRecordProperty) go.
IcalComponentPtr WholeDayVevent(icalcomponent* c);

// The rule of series' master in words (RepeatWords) for a series starting
// on start, with its left-out dates; fallback when its RRULE is none
// Brimday's words can read (or it has none, repeating by RDATE alone).
std::string SeriesWords(const RuleSeries& series, DateValue start, const DateSettings& settings,
                        const std::string& fallback);

// series as the sidecar reads it back once written (ParseSidecar of its
// SeriesText); nullopt when the sidecar would refuse it: a line libical
// would not write back, a VEVENT without UID, a rule repeating within a day.
std::optional<RuleSeries> AsSidecarReads(const RuleSeries& series);

// The override of series (a VEVENT by RECURRENCE-ID, not STATUS:CANCELLED)
// that puts an occurrence on day; null for none.
icalcomponent* OverrideOn(const RuleSeries& series, DateValue day);

// The record of series' occurrence on day: base, but where an override
// (OverrideOn) falls on that day, its own SUMMARY as the message ("Labor
// Day (observed)") and, when it has a VALARM of its own (and the master
// has one, to come back to after that day), that alarm's warning days, each
// read as the import reads an entry (SeriesItemOf, with options); what the
// override does not say, or says in a way no record can hold, stays
// base's.
RuleRecord OccurrenceRecord(const RuleSeries& series, DateValue day, RuleRecord base,
                            const ImportOptions& options);

// The record the master itself says for an occurrence on day: its SUMMARY
// and alarm read as OccurrenceRecord reads an override's; fallback's
// message and warning days where it says none a record can hold.
RuleRecord MasterRecord(const RuleSeries& series, DateValue day, RuleRecord fallback,
                        const ImportOptions& options);

}  // namespace internal
}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_SERIES_IMPORT_H_

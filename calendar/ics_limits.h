#ifndef BRIMDAY_CALENDAR_ICS_LIMITS_H_
#define BRIMDAY_CALENDAR_ICS_LIMITS_H_

// What a reader keeps from libical so that a hostile calendar costs bounded
// time and memory: lines cut to a length before libical parses them, and
// time zones refused whose rules would have libical work out clock changes
// without end (libical 3.0 expands a zone's repeat rule from its start to
// the year it is asked about, one change at a time, with no limit of its
// own: a zone that changes every second never finishes).

#include <libical/ical.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brimday {

// The longest line, unfolded, handed to libical: its parser takes time
// growing with the square of a line's length (8 MiB: seconds), and no line
// the mapping reads is near this long.
inline constexpr size_t kMaxIcsLineBytes = size_t{64} << 10;

// The most clock changes a time zone's rules may give from their start to
// the year 9999: a zone that changes twice a year from 1601 (as some
// programs write every zone) gives about 17,000.
inline constexpr long long kMaxZoneChanges = 50000;

// The end of the logical line of text that starts at pos: past its line
// break and those of the physical lines that continue it (that start with a
// space or a tab).
size_t LogicalLineEnd(std::string_view text, size_t pos);

// The start of the logical line line as it reads unfolded: at most max
// bytes of it, without its folds (a fold may come anywhere, even inside a
// property's name) and without its line break.
std::string UnfoldedStart(std::string_view line, size_t max);

// Whether a line is of a property that the readers read: of an event or a
// to-do as the mapping reads it, or of a time zone.
bool IsReadProperty(std::string_view line);

// Appends the logical line line (its physical lines, folds and line breaks
// as written) to out as libical may be given it: as it is when it unfolds
// to at most kMaxIcsLineBytes. A longer line of a property read
// (IsReadProperty) becomes a line that marks it as cut, which EntryProblem
// and ZoneProblem refuse, and for a SUMMARY the start of its value (ending
// "...") so that its entry is still named; any other longer line is left
// out, as nothing reads it.
void AppendBoundedLine(std::string_view line, std::string& out);

// Why libical must not be given the VTIMEZONE zone: a line of it was cut,
// or its rules repeat more often than yearly or give more than
// kMaxZoneChanges changes. The reason names the zone by its TZID, as an
// entry in it is skipped for ("a time zone (Mars/Olympus) whose rules change
// the clocks too often"); nullopt for a zone libical may use.
std::optional<std::string> ZoneProblem(icalcomponent* zone);

// The time zones of a VCALENDAR that ZoneProblem refuses, by TZID, each
// with its reason.
using RefusedZones = std::map<std::string, std::string>;
RefusedZones FindRefusedZones(icalcomponent* calendar);

// Removes the VTIMEZONEs named in refused from calendar, so that nothing
// read from it can make libical expand their rules.
void TakeOutZones(icalcomponent* calendar, const RefusedZones& refused);

// Why an event or to-do is skipped before it is read: a line of it was cut,
// or a time of it lies in a zone of refused (by its TZID). nullopt when
// neither.
std::optional<std::string> EntryProblem(icalcomponent* entry, const RefusedZones& refused);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_ICS_LIMITS_H_

#ifndef BRIMDAY_SYNC_SYNC_SERIES_H_
#define BRIMDAY_SYNC_SYNC_SERIES_H_

// A rule-event of the sidecar (calendar/repeat_sidecar.h) as one resource
// of a calendar collection, and back: the series goes to the server as the
// sidecar holds it, and a server's series the file's four kinds cannot say
// comes in as a series.

#include <optional>
#include <string>
#include <string_view>

#include "calendar/import_item.h"
#include "calendar/repeat_sidecar.h"
#include "eventfile/text_forms.h"

namespace brimday {

// The text of the resource that holds series: one VCALENDAR of its master
// VEVENT and its overrides, each as the sidecar holds it but for the line
// naming its record (kRecordProperty), which is this program's own.
std::string SeriesResourceText(const RuleSeries& series);

// The resource's text data as an import reads a calendar on today with
// keep_series: an item to add whose series holds its VEVENTs whole, its
// fields the series' record (a one-off at its next occurrence on or after
// today). nullopt when data holds no such series: an event of the four
// kinds (a record of its kind holds it), one a series cannot say either (at
// a time within a day, a to-do...), one whose series is over, or more than
// one event.
std::optional<ImportItem> SeriesOfResource(std::string_view data, DateValue today,
                                           const DateSettings& settings);

// Whether a and b are the same series, told by their VEVENTs' text (their
// records aside).
bool SameSeries(const RuleSeries& a, const RuleSeries& b);

// data, a series' resource as the server holds it, with its occurrence due
// on due acknowledged: each alarm of its master VEVENT gets ACKNOWLEDGED at
// the end of the day day (UTC), the day it was acknowledged; everything
// else stays as the server holds it (its DTSTART, RRULE, overrides and
// other programs' properties). nullopt when there is nothing to write: no
// VEVENT, or a master without alarms (an event read as warned on its day
// alone).
std::optional<std::string> AcknowledgedSeriesResource(std::string_view data, DateValue day);

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_SERIES_H_

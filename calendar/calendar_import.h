#ifndef BRIMDAY_CALENDAR_CALENDAR_IMPORT_H_
#define BRIMDAY_CALENDAR_CALENDAR_IMPORT_H_

// An import of calendars and address books as every front end does it: the
// files read whole first (ics_file.h, vcard.h), the table of what would be
// added and what is skipped and why, and one locked atomic save.

#include <set>
#include <string>
#include <vector>

#include "calendar/import_item.h"
#include "eventfile/text_forms.h"
#include "events/event.h"
#include "events/event_store.h"

namespace brimday {

// The items of a file by its name: ".vcf" and ".vcard" (any case) are read
// as vCard, everything else as iCalendar.
std::vector<ImportItem> ReadCalendarFile(std::string_view text, const std::string& source,
                                         const ImportOptions& options);
bool IsVcardName(const std::string& name);

// Marks each item to add that existing already holds (the same kind, due
// date and message), or that an item before it adds, as already there; and
// each series (ImportItem::series) whose UID is among series_uids (the
// sidecar's, SeriesUids) or an item's before it.
void MarkAlreadyThere(std::vector<ImportItem>& items, const std::vector<Event>& existing,
                      const std::set<std::string>& series_uids = {});

// The UIDs of the series the sidecar of the event file at event_path holds
// (repeat_sidecar.h); none without a sidecar. Reads without the lock, as a
// preview does. Errors: SidecarEntries' and ReadSidecarText's.
std::set<std::string> SeriesUids(const std::string& event_path);

// Adds the items to add whose chosen entry is true (every one when chosen
// is empty) in one locked atomic save (EventStore::AddNew); those the file
// holds by then become already there. Items not chosen are left as they
// are. Errors are the store's; then nothing is written.
//
// With series among them, under the one lock: the event file is saved with
// every record (a series' a one-off at its next occurrence), then the
// sidecar with each new series, its record remembered, after those it
// holds. A series whose UID the sidecar already holds, or whose record the
// file does, is already there: importing a calendar twice adds no second
// series. Errors are also the sidecar's (a damaged one names its line, and
// nothing is written); a sidecar that cannot be written leaves the event
// file as it was too.
void AddItems(EventStore& store, std::vector<ImportItem>& items,
              const std::vector<bool>& chosen = {});

// "added 41, already there 3, skipped 2 (every 2 weeks; ended 2019)";
// "would add ..." for a dry run. Alike reasons are counted once
// ("in the past: 2"); when more than ten differ, reasons of one kind
// (ImportItem::reason_kind) are counted under their kind ("ends on a date:
// 12"); each note of a file follows ("; cut.ics: the file ends early").
std::string ImportSummary(const std::vector<ImportItem>& items, bool dry_run);

// One row of the table of an import, as text.
struct ImportRow {
  std::string what;     // "add", "already there", "skip", "note"
  std::string date;     // in the locale's short form, or "-"
  std::string repeats;  // once, weekly, monthly, yearly, or "-"
  std::string warn;     // warning days, or "-"
  std::string message;  // a line break in it shown as a space
  std::string note;     // a skipped item's reason, how an added date was placed
};
ImportRow ImportRowOf(const ImportItem& item, const ShortDateFormatter& dates);
// The headings of the table's columns, in the order of ImportRow.
ImportRow ImportHeadings();

// A line naming a skipped item: "<source>: skipped \"<message>\" (<date>): <reason>",
// the date in the locale's short form, a line break of the message as a space.
std::string SkippedLine(const ImportItem& item, const ShortDateFormatter& dates);

}  // namespace brimday

#endif  // BRIMDAY_CALENDAR_CALENDAR_IMPORT_H_

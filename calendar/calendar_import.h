#ifndef BRIMDAY_CALENDAR_CALENDAR_IMPORT_H_
#define BRIMDAY_CALENDAR_CALENDAR_IMPORT_H_

// An import of calendars and address books as every front end does it: the
// files read whole first (ics_file.h, vcard.h), the table of what would be
// added and what is skipped and why, and one locked atomic save.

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
// date and message), or that an item before it adds, as already there.
void MarkAlreadyThere(std::vector<ImportItem>& items, const std::vector<Event>& existing);

// Adds the items to add whose chosen entry is true (every one when chosen
// is empty) in one locked atomic save (EventStore::AddNew); those the file
// holds by then become already there. Items not chosen are left as they
// are. Errors are the store's; then nothing is written.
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

#ifndef BRIMDAY_EDITOR_CALENDAR_TRANSFER_H_
#define BRIMDAY_EDITOR_CALENDAR_TRANSFER_H_

// The window's Import... and Export... without any window toolkit: the
// files read into the rows of the same table brimday-events import-ics
// --dry-run shows, the chosen ones added in one save, and the events
// written as an iCalendar file.

#include <string>
#include <vector>

#include "calendar/calendar_import.h"
#include "calendar/import_item.h"
#include "editor/editor_session.h"

namespace brimday::editor {

// An import the window offers: every item of the files, those the file
// already holds marked so.
class CalendarImport {
 public:
  // Reads each file whole, as a vCard file by its name (.vcf, .vcard) or
  // else as iCalendar, against the session's file as last read. Throws
  // Error naming a file that cannot be read or is no calendar.
  CalendarImport(const std::vector<std::string>& files, const EditorSession& session);

  const std::vector<ImportItem>& Items() const { return items_; }
  // The table's rows, in the order of Items(), and which a person may
  // choose (those to add).
  std::vector<ImportRow> Rows() const;
  bool Choosable(size_t i) const { return items_[i].outcome == ImportItem::Outcome::kAdd; }
  // "would add 3, already there 1, skipped 2 (every 2 weeks)".
  std::string Summary() const { return ImportSummary(items_, true); }

  // Adds the chosen items (chosen[i] for Items()[i]) in one locked save
  // through the session, which then reads the file again; returns what the
  // status line tells: "added 3, already there 1, skipped 2 (...)", items
  // not chosen counted as neither. Throws the session's Error (nothing
  // written). Ctrl+Z takes the whole import back (EditorSession::Undo);
  // added, when given, gets the records added, in the list as now read.
  std::string Add(EditorSession& session, const std::vector<bool>& chosen,
                  std::vector<int>* added = nullptr);

 private:
  std::vector<ImportItem> items_;
  DateSettings settings_;  // the session's, for the dates the table shows
};

// Writes the session's readable events to path as an iCalendar file,
// atomically; returns what the status line tells ("exported 12 events to
// <path>", and what was left out). Throws Error when it cannot be written
// (ExplainError words it).
std::string ExportCalendar(const EditorSession& session, const std::string& path);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_CALENDAR_TRANSFER_H_

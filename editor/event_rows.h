#ifndef BRIMDAY_EDITOR_EVENT_ROWS_H_
#define BRIMDAY_EDITOR_EVENT_ROWS_H_

// The rows of the event window's table, without any window toolkit: what
// each cell says and the order the rows are shown in. The window draws these
// texts as they stand; tests read them directly.

#include <string>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday::editor {

enum class Column { kDue, kWhen, kRepeats, kWarn, kAcknowledged, kMessage };
inline constexpr int kColumnCount = 6;

// The heading of column.
const char* ColumnTitle(Column column);

// One event as the table shows it.
struct Row {
  int record = 0;          // the event's record number, 1 for the first
  int line = 0;            // the line of its separator, 1 for the first line
  bool readable = true;    // false: the check would stop on this record
  DateValue next_due = 0;  // when it next falls due; 0 when unreadable
  int warn_days = 0;
  bool acknowledged = false;
  // The locale's short date form (left empty until shown: see
  // EventTable::SetDateText); for an unreadable record its date line.
  std::string due;
  std::string when;      // "Today", "in 12 days", ...
  std::string repeats;   // RepeatsText
  std::string message;
  // For an unreadable record: "line 12: '31/02/2024' is not a valid date",
  // the exact message the check would show and the line it is on.
  std::string problem;
};

// How far away due is from today, in words: "Today", "Tomorrow",
// "in 12 days", "1 day overdue", "3 days overdue".
std::string WhenText(DateValue due, DateValue today);

// "once", "weekly", "monthly" or "yearly" when exactly one kind flag is set;
// otherwise the flags as they stand ("once+weekly") or "none".
std::string RepeatsText(bool single, bool weekly, bool monthly, bool yearly);

// The text of one cell.
std::string CellText(const Row& row, Column column);

// Sorts rows by column, ties kept in record order. Unreadable records come
// first in ascending order (they need the user's attention), last in
// descending order. Due and When sort by the next due date, Warn by number,
// the others by their text, case aside.
void SortRows(std::vector<Row>& rows, Column column, bool ascending);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_ROWS_H_

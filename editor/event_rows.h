#ifndef BRIMDAY_EDITOR_EVENT_ROWS_H_
#define BRIMDAY_EDITOR_EVENT_ROWS_H_

// The rows of the event window's table, without any window toolkit: what
// each cell says and the order the rows are shown in. The window draws these
// texts as they stand; tests read them directly.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday::editor {

enum class Column { kDue, kWhen, kRepeats, kWarn, kAcknowledged, kMessage };
inline constexpr int kColumnCount = 6;

// The heading of column.
const char* ColumnTitle(Column column);

// One event as the table shows it. The cells' texts are made from these
// fields only when they are drawn, so a list of many events costs no text
// per row. The text fields are views, not copies: of the file as read, for
// the session's rows (see EditorSession::SharedRows, which keeps that alive),
// or of whatever the maker of a row keeps alive.
struct Row {
  int record = 0;          // the event's record number, 1 for the first
  int line = 0;            // the line of its separator, 1 for the first line
  bool readable = true;    // false: the check would stop on this record
  DateValue next_due = 0;  // when it next falls due; 0 when unreadable
  DateValue today = 0;     // the day the list was read: When counts from it
  int warn_days = 0;
  bool acknowledged = false;
  // The kind flags as the file has them.
  bool single = false;
  bool weekly = false;
  bool monthly = false;
  bool yearly = false;
  std::string_view message;
  // For an unreadable record: its date line as it stands, to be mended.
  std::string_view date_line;
  // What to mend, with the line it is on: for an unreadable record the exact
  // message the check would show ("line 12: '31/02/2024' is not a valid
  // date"); for a readable one that the check passes over or that is cut
  // short, why ("line 5: no notice ever shows: ..."). Empty: nothing.
  int problem_line = 0;
  std::string_view problem;
};

// True when the row is listed in red, to be mended: the check cannot read
// it, never shows it, or it is cut short.
inline bool NeedsMending(const Row& row) { return !row.readable || !row.problem.empty(); }

// Rows shared between their maker and the table that shows them, together
// with whatever their views point into.
using RowList = std::shared_ptr<const std::vector<Row>>;

// "once", "weekly", "monthly" or "yearly" when exactly one kind flag is set;
// otherwise the flags as they stand ("once+weekly") or "none".
std::string RepeatsText(bool single, bool weekly, bool monthly, bool yearly);

// The text of one cell. A readable row's Due cell is its ISO date here; the
// table shows the locale's form in its place.
std::string CellText(const Row& row, Column column);

// The order rows are shown in when sorted by column: indices into rows,
// ties in record order. Rows that need mending come first in ascending order
// (they need the user's attention), last in descending order. Due and When
// sort by the next due date, Warn by number, the others by their text, case
// aside.
std::vector<int> SortedOrder(const std::vector<Row>& rows, Column column, bool ascending);

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_ROWS_H_

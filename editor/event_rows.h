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
#include "events/event.h"

namespace brimday::editor {

enum class Column { kDue, kWhen, kRepeats, kWarn, kAcknowledged, kMessage };
inline constexpr int kColumnCount = 6;

// The heading of column.
const char* ColumnTitle(Column column);

// One event as the table shows it: the event as read, with what only the
// window needs besides. The cells' texts are made from these fields only
// when they are drawn, so a list of many events costs no text per row. The
// text fields and the problems are views, not copies: of the file as read,
// for the session's rows (see EditorSession::SharedRows, which keeps that
// alive), or of whatever the maker of a row keeps alive.
struct Row : EventView {
  Row() = default;
  Row(const EventView& event, DateValue today) : EventView(event), today(today) {}

  DateValue today = 0;  // the day the list was read: When counts from it
  // For an unreadable record: its date line as it stands, to be mended.
  std::string_view date_line;
  // For a readable record that the check passes over or that is cut short:
  // why, with the line it is on ("no notice ever shows: ..."); null when
  // none. An unreadable record's reason is its problem, the exact message
  // the check would show ("'31/02/2024' is not a valid date").
  const EventProblem* quiet_problem = nullptr;

  // For the record of a rule-event (the sidecar's series, repeat_sidecar.h):
  // its rule in words, for the Repeats column; null for every other record.
  // A view, as the texts are.
  const std::string* repeats = nullptr;
  // That series' place in its maker's list of series; -1 for none.
  int series = -1;

  // false: the check would stop on this record, with problem's message.
  bool readable() const { return problem == nullptr; }
};

// True when the row is listed in red, to be mended: the check cannot read
// it, never shows it, or it is cut short.
inline bool NeedsMending(const Row& row) {
  return row.problem != nullptr || row.quiet_problem != nullptr;
}

// Rows shared between their maker and the table that shows them, together
// with whatever their views point into.
using RowList = std::shared_ptr<const std::vector<Row>>;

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

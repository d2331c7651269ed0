#ifndef BRIMDAY_EDITOR_EVENT_TABLE_H_
#define BRIMDAY_EDITOR_EVENT_TABLE_H_

#include <FL/Fl_Table_Row.H>

#include <functional>
#include <string>
#include <vector>

#include "editor/event_rows.h"

namespace brimday::editor {

// The table of events: one row per event, drawn on demand (only the rows in
// view are drawn, so long files scroll smoothly). Unreadable records are red.
// A text wider than its cell ends with "…" where it is cut.
// A click on a heading sorts by that column (again: the other way round).
// Up, Down, Page Up, Page Down, Home and End move the selection; Enter or a
// double click asks to edit the selected event, Delete to remove it. Several
// rows can be selected: Ctrl+click adds or takes away a row, Shift+click
// and Shift with the arrow keys select the rows from the last one chosen,
// Ctrl+A selects every row.
class EventTable : public Fl_Table_Row {
 public:
  EventTable(int x, int y, int w, int h);

  // Shows rows, sorted by the current column. The row of the same record
  // stays selected when there is one; otherwise select_record is selected.
  // The rows shown, given again: a selection of several rows stays.
  // The table keeps rows (and what their texts are views of) while it
  // shows them.
  void SetRows(RowList rows, int select_record = 0);
  void SetRows(std::vector<Row> rows, int select_record = 0);
  // Shows rows that replace the shown ones after the file changed, when
  // record numbers may have changed too: record (the selected event, found
  // in rows) is selected; when it is 0, the row now shown in the place of
  // the one selected before. The scroll position stays, moving only as far
  // as it takes to show the selection.
  void ReplaceRows(RowList rows, int record);
  // The same with several rows selected: those of records (found in rows)
  // are selected, records' first the current row; none of them found: as
  // ReplaceRows(rows, 0).
  void ReplaceRows(RowList rows, const std::vector<int>& records);
  // The rows in the order shown.
  int RowCount() const { return static_cast<int>(order_.size()); }
  const Row& RowAt(int index) const { return (*rows_)[order_[index]]; }

  // The selected row's record number; 0 when none is selected. Of several
  // selected, the row last chosen (else the first selected).
  int SelectedRecord() const;
  // The selected row, nullptr when none, and its index in the order shown
  // (-1 when none), as SelectedRecord chooses it.
  const Row* SelectedRow() const;
  int SelectedIndex() const;
  // Selects the row at index alone and scrolls it into view.
  void SelectIndex(int index);
  // Every selected row's record number, in the order shown.
  std::vector<int> SelectedRecords() const;
  // Selects the rows of records (those shown) alone and scrolls the first
  // of them, in the order shown, into view; none shown: no row.
  void SelectRecords(const std::vector<int>& records);
  void SelectAll();
  // The window position of the middle of the row at index, when the row is
  // in view whole (for tests).
  bool RowPlace(int index, int* x, int* y);

  // The text the cell of the row at index shows: cut, with "…", when it is
  // wider than its cell.
  std::string ShownText(int index, Column column) const;
  // Whether the Message cell of the row at index is too narrow for its text.
  bool MessageCut(int index) const;

  void SortBy(Column column, bool ascending);
  Column SortColumn() const { return sort_column_; }
  bool SortAscending() const { return sort_ascending_; }

  // How a readable row's due date is written, when it is drawn (else as
  // CellText has it).
  std::function<std::string(DateValue)> date_text;

  // Runs whenever the selection changes (also to none).
  std::function<void()> on_select;
  std::function<void()> on_edit;
  std::function<void()> on_remove;

  int handle(int event) override;

 protected:
  void draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) override;
  void resize(int x, int y, int w, int h) override;

 private:
  void FitColumns();
  // The text of the row's cell, as drawn before it is fitted to its width.
  std::string TextOf(const Row& row, Column column) const;
  // Takes rows, sorted by the current column; no row selected yet.
  void TakeRows(RowList rows);
  // The index of record's row; -1 when none.
  int IndexOf(int record) const;
  // Scrolls only as far as needed to bring the row at index into view.
  void ScrollTo(int index);
  // Selects the rows from the anchor to index (with add, besides those
  // selected), index becoming the current row.
  void SelectRange(int index, bool add);

  RowList rows_;
  std::vector<int> order_;  // indices into *rows_, in the order shown
  int current_ = -1;        // the row last chosen, in the order shown
  int anchor_ = -1;         // where a Shift selection starts
  bool cell_pushed_ = false;  // the left button went down on a cell
  Column sort_column_ = Column::kDue;
  bool sort_ascending_ = true;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_TABLE_H_

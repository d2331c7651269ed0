#ifndef BRIMDAY_EDITOR_EVENT_TABLE_H_
#define BRIMDAY_EDITOR_EVENT_TABLE_H_

#include <FL/Fl_Table_Row.H>

#include <functional>
#include <vector>

#include "editor/event_rows.h"

namespace brimday::editor {

// The table of events: one row per event, drawn on demand (only the rows in
// view are drawn, so long files scroll smoothly). Unreadable records are red.
// A click on a heading sorts by that column (again: the other way round).
// Up, Down, Page Up, Page Down, Home and End move the selection; Enter or a
// double click asks to edit the selected event, Delete to remove it.
class EventTable : public Fl_Table_Row {
 public:
  EventTable(int x, int y, int w, int h);

  // Shows rows, sorted by the current column. The row of the same record
  // stays selected when there is one; otherwise select_record is selected.
  // The table keeps rows (and what their texts are views of) while it
  // shows them.
  void SetRows(RowList rows, int select_record = 0);
  void SetRows(std::vector<Row> rows, int select_record = 0);
  // The rows in the order shown.
  int RowCount() const { return static_cast<int>(order_.size()); }
  const Row& RowAt(int index) const { return (*rows_)[order_[index]]; }

  // The selected row's record number; 0 when none is selected.
  int SelectedRecord() const;
  // The selected row, nullptr when none.
  const Row* SelectedRow() const;
  void SelectIndex(int index);

  void SortBy(Column column, bool ascending);
  Column SortColumn() const { return sort_column_; }
  bool SortAscending() const { return sort_ascending_; }

  // How a readable row's due date is written, when it is drawn (else as
  // CellText has it).
  std::function<std::string(DateValue)> date_text;

  std::function<void()> on_edit;
  std::function<void()> on_remove;

  int handle(int event) override;

 protected:
  void draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) override;
  void resize(int x, int y, int w, int h) override;

 private:
  void FitColumns();
  int SelectedIndex() const;

  RowList rows_;
  std::vector<int> order_;  // indices into *rows_, in the order shown
  Column sort_column_ = Column::kDue;
  bool sort_ascending_ = true;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_EVENT_TABLE_H_

/*
 * Draws the event list with FLTK and turns clicks and keys into selection, sorting and the edit
 * and remove callbacks. The rows stay in a shared list that is not changed; order_ maps a place on
 * screen to a row in it, and the indices the methods pass around are such places. Fl_Table_Row
 * keeps which rows are selected, while current_ and anchor_ add the row last chosen and the fixed
 * end of a Shift selection. A new list or sort order gives the places new meanings, so the
 * selection is read before the change and found again after it.
 */
#include "editor/event_table.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/desktop_look.h"
#include "editor/fit_text.h"

namespace brimday::editor {

namespace {

// Fixed widths of every column but Message, which takes the rest.
constexpr int kFixedWidths[] = {96, 120, 80, 50, 112};
constexpr int kMinMessageWidth = 160;
constexpr size_t kMaxCellBytes = 1024;

constexpr Fl_Font kCellFont = kWindowFont;
constexpr int kCellSize = kWindowFontSize;
constexpr int kCellPadding = 8;  // 4 pixels each side of a cell's text

}  // namespace

EventTable::EventTable(int x, int y, int w, int h)
    : Fl_Table_Row(x, y, w, h), rows_(std::make_shared<const std::vector<Row>>()) {
  type(SELECT_MULTI);
  cols(kColumnCount);
  col_header(1);
  col_header_height(24);
  row_height_all(22);
  col_resize(1);
  rows(0);
  end();
  FitColumns();
}

void EventTable::FitColumns() {
  int used = 0;
  for (int c = 0; c < kColumnCount - 1; ++c) {
    col_width(c, kFixedWidths[c]);
    used += kFixedWidths[c];
  }
  // Leave room for the vertical scroll bar.
  const int rest = w() - used - Fl::scrollbar_size() - 4;
  // The fixed columns take 458 pixels. With a 16 pixel scroll bar, a table 700 wide leaves Message
  // 222; one 600 wide would leave 122, so Message gets 160 and the columns run past the edge.
  col_width(kColumnCount - 1, std::max(kMinMessageWidth, rest));
}

void EventTable::resize(int x, int y, int w, int h) {
  // FitColumns reads w(), so the base class must take the new size first.
  Fl_Table_Row::resize(x, y, w, h);
  FitColumns();
}

void EventTable::SetRows(std::vector<Row> rows, int select_record) {
  SetRows(std::make_shared<const std::vector<Row>>(std::move(rows)), select_record);
}

void EventTable::TakeRows(RowList rows) {
  // RowAt relies on rows_ not being null, so a null list becomes an empty one.
  rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<Row>>();
  order_ = SortedOrder(*rows_, sort_column_, sort_ascending_);
  // RowCount is the size of order_, so the order is made first. The parameter hides the base
  // class's rows(), hence this->.
  this->rows(RowCount());
}

int EventTable::IndexOf(int record) const {
  int index = -1;
  // Record 0 stands for no event and is not looked for, so it gives -1.
  for (int i = 0; i < RowCount() && record != 0; ++i) {
    if (RowAt(i).number == record) index = i;
  }
  return index;
}

void EventTable::SetRows(RowList rows, int select_record) {
  if (rows != nullptr && rows.get() == rows_.get() && SelectedRecords().size() > 1) {
    // The rows shown, shown again: their record numbers name the same
    // events, and every selected one stays selected.
    redraw();
    return;
  }
  // Read before TakeRows, while order_ still fits the rows the selection was made in.
  const int keep = SelectedRecord();
  TakeRows(std::move(rows));
  int index = -1;
  // The record selected before is tried first, then select_record; when neither is shown, the
  // first row is taken, and an empty list selects nothing.
  for (int wanted : {keep, select_record}) {
    if (index < 0) index = IndexOf(wanted);
  }
  if (index < 0 && RowCount() > 0) index = 0;
  SelectIndex(index);
  redraw();
}

void EventTable::ReplaceRows(RowList rows, int record) {
  ReplaceRows(std::move(rows), std::vector<int>{record});
}

void EventTable::ReplaceRows(RowList rows, const std::vector<int>& records) {
  const int place = SelectedIndex();
  TakeRows(std::move(rows));
  std::vector<int> found;
  for (int record : records) {
    if (const int index = IndexOf(record); index >= 0) found.push_back(index);
  }
  if (found.size() > 1) {
    select_all_rows(0);
    for (int index : found) select_row(index, 1);
    current_ = anchor_ = found.front();
    ScrollTo(current_);
    redraw();
    if (on_select) on_select();
    return;
  }
  int index = found.empty() ? -1 : found.front();
  // With the last of 5 rows (index 4) selected and then gone, min(4, 3) selects index 3, the new
  // last row. A place of -1, nothing selected, becomes 0.
  if (index < 0 && RowCount() > 0) index = std::min(std::max(place, 0), RowCount() - 1);
  SelectIndex(index);
  redraw();
}

int EventTable::SelectedIndex() const {
  // current_ counts only while its row is selected: Ctrl+click leaves it on a row just taken away,
  // and then the first selected row is given instead. row_selected is not const in FLTK, hence the
  // cast.
  auto* self = const_cast<EventTable*>(this);
  if (current_ >= 0 && current_ < RowCount() && self->row_selected(current_) == 1) return current_;
  for (int r = 0; r < RowCount(); ++r) {
    if (const_cast<EventTable*>(this)->row_selected(r) == 1) return r;
  }
  return -1;
}

const Row* EventTable::SelectedRow() const {
  const int index = SelectedIndex();
  return index < 0 ? nullptr : &RowAt(index);
}

int EventTable::SelectedRecord() const {
  const Row* row = SelectedRow();
  return row == nullptr ? 0 : row->number;
}

bool EventTable::RowPlace(int index, int* x, int* y) {
  int top = 0, bottom = 0, left = 0, right = 0;
  visible_cells(top, bottom, left, right);
  // find_cell's place is checked against the table's inner area, tiy and tih, so a row cut off at
  // an edge is refused. x and y are set only when the result is true.
  int cx = 0, cy = 0, cw = 0, ch = 0;
  // bottom is the last row in view, which may show only in part.
  if (index < top || index > bottom ||
      find_cell(CONTEXT_CELL, index, static_cast<int>(Column::kMessage), cx, cy, cw, ch) != 0 ||
      cy < tiy || cy + ch > tiy + tih) {
    return false;
  }
  *x = cx + cw / 2;
  *y = cy + ch / 2;
  return true;
}

std::vector<int> EventTable::SelectedRecords() const {
  std::vector<int> records;
  for (int r = 0; r < RowCount(); ++r) {
    if (const_cast<EventTable*>(this)->row_selected(r) == 1) records.push_back(RowAt(r).number);
  }
  return records;
}

void EventTable::SelectIndex(int index) {
  // An index out of range asks for no row: the old selection is cleared first, and on_select runs
  // in either case.
  select_all_rows(0);
  current_ = anchor_ = -1;
  if (index < 0 || index >= RowCount()) {
    if (on_select) on_select();
    return;
  }
  select_row(index, 1);
  set_selection(index, 0, index, kColumnCount - 1);
  current_ = anchor_ = index;
  ScrollTo(index);
  redraw();
  if (on_select) on_select();
}

void EventTable::SelectRecords(const std::vector<int>& records) {
  select_all_rows(0);
  current_ = anchor_ = -1;
  for (int record : records) {
    const int index = IndexOf(record);
    if (index < 0) continue;
    select_row(index, 1);
    if (current_ < 0 || index < current_) current_ = anchor_ = index;
  }
  if (current_ >= 0) ScrollTo(current_);
  redraw();
  if (on_select) on_select();
}

void EventTable::SelectAll() {
  if (RowCount() == 0) return;
  const int keep = SelectedIndex();
  select_all_rows(1);
  current_ = keep;
  redraw();
  if (on_select) on_select();
}

void EventTable::SelectRange(int index, bool add) {
  // The anchor stays put while current_ moves, so repeated Shift+arrow presses grow or shrink one
  // block: from anchor 3, going to 5 and back to 4 leaves 3 and 4 selected. Without a usable
  // anchor, the selected row becomes it, or else row 0.
  if (anchor_ < 0 || anchor_ >= RowCount()) anchor_ = std::max(0, SelectedIndex());
  if (!add) select_all_rows(0);
  for (int r = std::min(anchor_, index); r <= std::max(anchor_, index); ++r) select_row(r, 1);
  current_ = index;
  ScrollTo(index);
  redraw();
  if (on_select) on_select();
}

void EventTable::ScrollTo(int index) {
  int top = 0, bottom = 0, left = 0, right = 0;
  visible_cells(top, bottom, left, right);
  if (index < top) {
    row_position(index);
  } else if (index >= bottom) {
    // The row at bottom may show only in part, so it counts as out of view. With top 0 and bottom
    // 10, ten rows fit whole; index 12 gives 12 - 9 = 3, which puts it last of rows 3 to 12.
    row_position(std::max(0, index - std::max(0, bottom - top - 1)));
  }
}

std::string EventTable::TextOf(const Row& row, Column column) const {
  std::string text = column == Column::kDue && row.readable() && date_text
                         ? date_text(row.due_date)
                         : CellText(row, column);
  // Only what can show: a line of a megabyte would be an X request too
  // large to send. Cut at a character's start.
  if (text.size() > kMaxCellBytes) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. When a three-byte one starts at byte
    // 1023, byte 1024 is such a byte, so cut steps back to 1023 and the whole character goes.
    size_t cut = kMaxCellBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

std::string EventTable::ShownText(int index, Column column) const {
  if (index < 0 || index >= RowCount()) return "";
  // FitText is given no font, so the one the cells are drawn in is set first. The width allowed is
  // the same as in draw_cell, so that both cut alike.
  fl_font(kCellFont, kCellSize);
  const int width = const_cast<EventTable*>(this)->col_width(static_cast<int>(column));
  return FitText(TextOf(RowAt(index), column), width - kCellPadding);
}

bool EventTable::MessageCut(int index) const {
  if (index < 0 || index >= RowCount()) return false;
  return ShownText(index, Column::kMessage) != TextOf(RowAt(index), Column::kMessage);
}

void EventTable::SortBy(Column column, bool ascending) {
  sort_column_ = column;
  sort_ascending_ = ascending;
  // Both are read before order_ changes; afterwards the same indices stand for other rows.
  const int keep = SelectedRecord();
  const std::vector<int> selected = SelectedRecords();
  order_ = SortedOrder(*rows_, sort_column_, sort_ascending_);
  if (selected.size() > 1) {
    SelectRecords(selected);
    // SelectRecords made the topmost row current; this gives the place back to the record last
    // chosen, while the anchor stays on the topmost.
    current_ = IndexOf(keep);
    return;
  }
  SelectIndex(IndexOf(keep));
  redraw();
}

int EventTable::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() == FL_LEFT_MOUSE) {
        int row = 0, col = 0;
        ResizeFlag resize_flag;
        const TableContext context =
            cursor2rowcol(row, col, resize_flag);
        if (context == CONTEXT_COL_HEADER && resize_flag == RESIZE_NONE) {
          const Column column = static_cast<Column>(col);
          SortBy(column, column == sort_column_ ? !sort_ascending_ : true);
          take_focus();
          return 1;
        }
        if (context == CONTEXT_CELL) {
          cell_pushed_ = true;
          take_focus();
          if (Fl::event_state(FL_SHIFT)) {
            SelectRange(row, Fl::event_state(FL_CTRL) != 0);
            return 1;
          }
          if (Fl::event_state(FL_CTRL)) {
            // Adds the row, or takes it away; the next Shift+click starts
            // from it.
            select_row(row, row_selected(row) == 1 ? 0 : 1);
            current_ = anchor_ = row;
            redraw();
            if (on_select) on_select();
            return 1;
          }
          SelectIndex(row);
          if (Fl::event_clicks() > 0 && on_edit) on_edit();
          return 1;
        }
      }
      break;
    case FL_DRAG:
    case FL_RELEASE: {
      // The selection is the clicks' (above): Fl_Table_Row's dragging
      // would start from a row it never saw pressed.
      const bool pushed = cell_pushed_;
      if (event == FL_RELEASE) cell_pushed_ = false;
      if (pushed) return 1;
      break;
    }
    case FL_KEYBOARD: {
      const int count = RowCount();
      int index = SelectedIndex();
      int top = 0, bottom = 0, left = 0, right = 0;
      visible_cells(top, bottom, left, right);
      // At least 1, so that Page Up and Page Down still move in a table too low for whole rows.
      const int page = std::max(1, bottom - top - 1);
      if (Fl::event_state(FL_CTRL) && (Fl::event_key() == 'a' || Fl::event_key() == 'A')) {
        SelectAll();
        return 1;
      }
      const bool extend = Fl::event_state(FL_SHIFT) != 0;
      // With no row selected index is -1, so Up and Down both lead to row 0. In an empty table
      // Down gives -1, and the tests of count below keep it from being used.
      switch (Fl::event_key()) {
        case FL_Up: index = std::max(0, index - 1); break;
        case FL_Down: index = std::min(count - 1, index + 1); break;
        case FL_Page_Up: index = std::max(0, index - page); break;
        case FL_Page_Down: index = std::min(count - 1, index + page); break;
        case FL_Home: index = 0; break;
        case FL_End: index = count - 1; break;
        case FL_Enter:
        case FL_KP_Enter:
          if (on_edit && SelectedRow() != nullptr) on_edit();
          return 1;
        case FL_Delete:
          if (on_remove && SelectedRow() != nullptr) on_remove();
          return 1;
        default: return Fl_Table_Row::handle(event);
      }
      if (count > 0 && extend) {
        SelectRange(std::max(0, index), false);
      } else if (count > 0) {
        SelectIndex(index);
      }
      return 1;
    }
    case FL_FOCUS:
    case FL_UNFOCUS:
      redraw();
      return 1;
    default: break;
  }
  return Fl_Table_Row::handle(event);
}

void EventTable::draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) {
  switch (context) {
    // FLTK asks for this once before it draws the cells, so the font set here serves them all; a
    // heading changes the font and has to put it back.
    case CONTEXT_STARTPAGE: fl_font(kCellFont, kCellSize); return;
    case CONTEXT_COL_HEADER: {
      fl_push_clip(x, y, w, h);
      fl_draw_box(FL_THIN_UP_BOX, x, y, w, h, FL_BACKGROUND_COLOR);
      fl_font(FL_HELVETICA_BOLD, 13);
      fl_color(FL_FOREGROUND_COLOR);
      std::string title = ColumnTitle(static_cast<Column>(col));
      fl_draw(title.c_str(), x + 4, y, w - 8, h, FL_ALIGN_LEFT);
      if (static_cast<Column>(col) == sort_column_) {
        fl_draw(sort_ascending_ ? "@-22>" : "@-28>", x + w - 16, y + 6, 12, h - 12,
                FL_ALIGN_CENTER, nullptr, 1);
      }
      fl_font(kCellFont, kCellSize);
      fl_pop_clip();
      return;
    }
    case CONTEXT_CELL: {
      if (row < 0 || row >= RowCount()) return;
      const Row& item = RowAt(row);
      const bool selected = row_selected(row) == 1;
      const bool red = NeedsMending(item);
      Fl_Color background = red ? kProblemColor : FL_BACKGROUND2_COLOR;
      if (selected) background = red ? kProblemSelected : FL_SELECTION_COLOR;
      fl_push_clip(x, y, w, h);
      fl_color(background);
      fl_rectf(x, y, w, h);
      Fl_Color ink = red ? kProblemText : FL_FOREGROUND_COLOR;
      if (selected) ink = fl_contrast(FL_FOREGROUND_COLOR, background);
      fl_color(ink);
      const std::string text =
          FitText(TextOf(item, static_cast<Column>(col)), w - kCellPadding);
      const Fl_Align align =
          static_cast<Column>(col) == Column::kWarn ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT;
      // The last argument, 0, turns off FLTK's @ symbols, so a message with an @ in it is drawn as
      // typed; the heading's sort mark passes 1 to have them.
      fl_draw(text.c_str(), x + 4, y, w - 8, h, align | FL_ALIGN_CLIP, nullptr, 0);
      fl_color(FL_LIGHT2);
      fl_yxline(x + w - 1, y, y + h - 1);
      // The focus shows as a dotted frame around the selected row.
      if (selected && Fl::focus() == this) {
        fl_color(ink);
        fl_line_style(FL_DOT);
        fl_xyline(x, y, x + w - 1);
        fl_xyline(x, y + h - 1, x + w - 1);
        // Only the outermost cells draw a side, so the lines of all the cells join into one frame
        // around the row.
        if (col == 0) fl_yxline(x, y, y + h - 1);
        if (col == kColumnCount - 1) fl_yxline(x + w - 1, y, y + h - 1);
        // The line style outlasts this call, and later lines would be dotted too.
        fl_line_style(0);
      }
      fl_pop_clip();
      return;
    }
    default: return;
  }
}

}  // namespace brimday::editor

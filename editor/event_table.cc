#include "editor/event_table.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "editor/desktop_look.h"

namespace brimday::editor {

namespace {

// Fixed widths of every column but Message, which takes the rest.
constexpr int kFixedWidths[] = {96, 120, 80, 50, 112};
constexpr int kMinMessageWidth = 160;
constexpr size_t kMaxCellBytes = 1024;

}  // namespace

EventTable::EventTable(int x, int y, int w, int h)
    : Fl_Table_Row(x, y, w, h), rows_(std::make_shared<const std::vector<Row>>()) {
  type(SELECT_SINGLE);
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
  col_width(kColumnCount - 1, std::max(kMinMessageWidth, rest));
}

void EventTable::resize(int x, int y, int w, int h) {
  Fl_Table_Row::resize(x, y, w, h);
  FitColumns();
}

void EventTable::SetRows(std::vector<Row> rows, int select_record) {
  SetRows(std::make_shared<const std::vector<Row>>(std::move(rows)), select_record);
}

void EventTable::SetRows(RowList rows, int select_record) {
  const int keep = SelectedRecord();
  rows_ = rows ? std::move(rows) : std::make_shared<const std::vector<Row>>();
  order_ = SortedOrder(*rows_, sort_column_, sort_ascending_);
  this->rows(RowCount());
  int index = -1;
  for (int wanted : {keep, select_record}) {
    if (index >= 0 || wanted == 0) continue;
    for (int i = 0; i < RowCount(); ++i) {
      if (RowAt(i).number == wanted) index = i;
    }
  }
  if (index < 0 && RowCount() > 0) index = 0;
  SelectIndex(index);
  redraw();
}

int EventTable::SelectedIndex() const {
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

void EventTable::SelectIndex(int index) {
  select_all_rows(0);
  if (index < 0 || index >= RowCount()) return;
  select_row(index, 1);
  set_selection(index, 0, index, kColumnCount - 1);
  // Scroll only as far as needed to bring the row into view.
  int top = 0, bottom = 0, left = 0, right = 0;
  visible_cells(top, bottom, left, right);
  if (index < top) {
    row_position(index);
  } else if (index >= bottom) {
    row_position(std::max(0, index - std::max(0, bottom - top - 1)));
  }
  redraw();
}

void EventTable::SortBy(Column column, bool ascending) {
  sort_column_ = column;
  sort_ascending_ = ascending;
  const int keep = SelectedRecord();
  order_ = SortedOrder(*rows_, sort_column_, sort_ascending_);
  int index = -1;
  for (int i = 0; i < RowCount(); ++i) {
    if (RowAt(i).number == keep) index = i;
  }
  SelectIndex(index);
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
          take_focus();
          SelectIndex(row);
          if (Fl::event_clicks() > 0 && on_edit) on_edit();
          return 1;
        }
      }
      break;
    case FL_KEYBOARD: {
      const int count = RowCount();
      int index = SelectedIndex();
      int top = 0, bottom = 0, left = 0, right = 0;
      visible_cells(top, bottom, left, right);
      const int page = std::max(1, bottom - top - 1);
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
      if (count > 0) SelectIndex(index);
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
    case CONTEXT_STARTPAGE: fl_font(FL_HELVETICA, 13); return;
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
      fl_font(FL_HELVETICA, 13);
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
      std::string text = static_cast<Column>(col) == Column::kDue && item.readable() && date_text
                             ? date_text(item.due_date)
                             : CellText(item, static_cast<Column>(col));
      // Only what can show: a line of a megabyte would be an X request too
      // large to send. Cut at a character's start.
      if (text.size() > kMaxCellBytes) {
        size_t cut = kMaxCellBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
      }
      const Fl_Align align =
          static_cast<Column>(col) == Column::kWarn ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT;
      fl_draw(text.c_str(), x + 4, y, w - 8, h, align | FL_ALIGN_CLIP, nullptr, 0);
      fl_color(FL_LIGHT2);
      fl_yxline(x + w - 1, y, y + h - 1);
      // The focus shows as a dotted frame around the selected row.
      if (selected && Fl::focus() == this) {
        fl_color(ink);
        fl_line_style(FL_DOT);
        fl_xyline(x, y, x + w - 1);
        fl_xyline(x, y + h - 1, x + w - 1);
        if (col == 0) fl_yxline(x, y, y + h - 1);
        if (col == kColumnCount - 1) fl_yxline(x + w - 1, y, y + h - 1);
        fl_line_style(0);
      }
      fl_pop_clip();
      return;
    }
    default: return;
  }
}

}  // namespace brimday::editor

#ifndef BRIMDAY_EDITOR_IMPORT_DIALOG_H_
#define BRIMDAY_EDITOR_IMPORT_DIALOG_H_

#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

#include "calendar/calendar_import.h"
#include "eventfile/error.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Scroll;

namespace brimday::editor {

// The text shown on hovering over row: its whole message, and its note on
// a line of its own.
std::string RowTip(const ImportRow& row);

// One row of the import's table: its cells in the window's font, each
// drawn where its column starts (columns given by the dialog, the same for
// every row), the warning days at their column's right; drawn as they are,
// an "@" included.
class ImportRowBox : public Fl_Widget {
 public:
  // starts and widths: each column's place from the box's left and its
  // width; they outlive the box.
  ImportRowBox(int x, int y, int w, int h, std::vector<std::string> cells,
               const std::vector<int>& starts, const std::vector<int>& widths);

  const std::vector<std::string>& Cells() const { return cells_; }
  // The window position where cell i's column starts.
  int CellX(size_t i) const { return x() + starts_[i]; }

  void draw() override;

 private:
  std::vector<std::string> cells_;
  const std::vector<int>& starts_;
  const std::vector<int>& widths_;
};

// What an import would do, as the table brimday-events import-ics --dry-run
// shows, with a check box before each event that can be added (all ticked
// at first): "Add" (Enter) adds the ticked ones, Cancel (Escape) nothing.
class ImportDialog : public Fl_Double_Window {
 public:
  // rows[i] is shown ticked and choosable where choosable[i].
  ImportDialog(const std::vector<ImportRow>& rows, const std::vector<bool>& choosable,
               const std::string& summary);

  // Shows the dialog modally over parent until it is answered. Returns
  // whether Add was pressed; Chosen() then tells which rows.
  bool Run(Fl_Window* parent);
  std::vector<bool> Chosen() const;

  // The check box of each row (null for a row that cannot be chosen).
  std::vector<Fl_Check_Button*> boxes;
  // The headings, and each row's cells.
  ImportRowBox* heading = nullptr;
  std::vector<ImportRowBox*> row_boxes;
  Fl_Button* add_button = nullptr;
  Fl_Button* cancel_button = nullptr;

  int handle(int event) override;
  // Shows a failure of one of the dialog's actions in its summary line.
  void ShowError(const Error& e);

 private:
  void Answer(bool add);
  void UpdateAddButton();

  std::vector<int> starts_, widths_;  // of the columns, for every row
  std::string add_label_;
  std::string summary_;
  Fl_Box* summary_line_ = nullptr;
  bool done_ = false;
  bool added_ = false;
};

}  // namespace brimday::editor

#endif  // BRIMDAY_EDITOR_IMPORT_DIALOG_H_

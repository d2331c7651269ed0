#include "editor/import_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <utility>

#include "editor/desktop_look.h"
#include "editor/dialog_fields.h"
#include "editor/fit_text.h"
#include "editor/label_text.h"
#include "eventfile/explain_error.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 420;
constexpr int kRowHeight = 22;
constexpr int kBoxWidth = 26;
constexpr int kButtonHeight = 28;
// The most of a message the table shows, so that the note after it stays
// in sight.
constexpr int kMessageWidth = 320;
// The room between one column and the next.
constexpr int kColumnGap = 16;
constexpr int kCellColumns = 6;
constexpr size_t kWarnColumn = 3;

// The cells of row as the table shows them: the message cut to its
// column's most, in the current font.
std::vector<std::string> CellsOf(const ImportRow& r) {
  return {r.what, r.date, r.repeats, r.warn, FitText(r.message, kMessageWidth), r.note};
}

}  // namespace

ImportRowBox::ImportRowBox(int x, int y, int w, int h, std::vector<std::string> cells,
                           const std::vector<int>& starts, const std::vector<int>& widths)
    : Fl_Widget(x, y, w, h), cells_(std::move(cells)), starts_(starts), widths_(widths) {
  box(FL_NO_BOX);
  labelfont(kWindowFont);
  labelsize(kWindowFontSize);
}

void ImportRowBox::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  for (size_t i = 0; i < cells_.size() && i < starts_.size(); ++i) {
    // Counts line up on their last digit.
    const Fl_Align align = (i == kWarnColumn ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT) | FL_ALIGN_INSIDE;
    const int width = i + 1 == cells_.size() ? w() - starts_[i] : widths_[i];
    fl_draw(cells_[i].c_str(), x() + starts_[i], y(), width, h(), align, nullptr, 0);
  }
  fl_pop_clip();
}

std::string RowTip(const ImportRow& row) {
  std::string tip = LabelText(row.message);
  if (!row.note.empty()) tip += "\n" + LabelText(row.note);
  return tip;
}

ImportDialog::ImportDialog(const std::vector<ImportRow>& rows, const std::vector<bool>& choosable,
                           const std::string& summary)
    : Fl_Double_Window(kWidth, kHeight, "Import events"), summary_(LabelText(summary)) {
  // Each column as wide as its widest cell, the headings' in bold among
  // them, in the window's own font: the columns line up by their widths.
  std::vector<std::vector<std::string>> cells;
  fl_font(kWindowFont, kWindowFontSize);
  for (const ImportRow& row : rows) cells.push_back(CellsOf(row));
  fl_font(kWindowBoldFont, kWindowFontSize);
  const std::vector<std::string> headings = CellsOf(ImportHeadings());
  widths_.assign(kCellColumns, 0);
  const auto widen = [this](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size(); ++i) {
      widths_[i] = std::max(widths_[i], static_cast<int>(fl_width(row[i].c_str())) + 1);
    }
  };
  widen(headings);
  fl_font(kWindowFont, kWindowFontSize);
  for (const std::vector<std::string>& row : cells) widen(row);
  int start = 4;
  for (int width : widths_) {
    starts_.push_back(start);
    start += width + kColumnGap;
  }
  const int row_width = start;

  heading = new ImportRowBox(10 + kBoxWidth, 10, row_width, kRowHeight, headings, starts_,
                             widths_);
  heading->labelfont(kWindowBoldFont);

  auto* scroll = new Fl_Scroll(10, 10 + kRowHeight, kWidth - 20,
                               kHeight - 30 - kRowHeight - kButtonHeight - 30);
  scroll->type(Fl_Scroll::BOTH);
  scroll->box(FL_DOWN_BOX);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int y = scroll->y() + 2 + static_cast<int>(i) * kRowHeight;
    Fl_Check_Button* box = nullptr;
    if (i < choosable.size() && choosable[i]) {
      box = new Fl_Check_Button(scroll->x() + 4, y, kBoxWidth - 4, kRowHeight);
      box->value(1);
      ui::BindCallback<&ImportDialog::UpdateAddButton>(*box, *this);
    }
    boxes.push_back(box);
    auto* text = new ImportRowBox(scroll->x() + kBoxWidth, y, row_width, kRowHeight,
                                  std::move(cells[i]), starts_, widths_);
    // The row cuts a long message; hovering shows it whole, with its note,
    // so that rows alike at first sight can be told apart.
    text->copy_tooltip(RowTip(rows[i]).c_str());
    if (box == nullptr) text->labelcolor(FL_INACTIVE_COLOR);
    row_boxes.push_back(text);
  }
  scroll->end();

  summary_line_ = new Fl_Box(10, scroll->y() + scroll->h() + 4, kWidth - 20, 24);
  summary_line_->label(summary_.c_str());
  summary_line_->labelsize(kWindowFontSize);
  summary_line_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

  const int y = kHeight - 10 - kButtonHeight;
  add_button = new Fl_Return_Button(kWidth - 300, y, 180, kButtonHeight);
  ui::BindCallback<&ImportDialog::Answer, true>(*add_button, *this);
  cancel_button = new Fl_Button(kWidth - 110, y, 100, kButtonHeight, "Cancel");
  ui::BindCallback<&ImportDialog::Answer, false>(*cancel_button, *this);
  end();
  resizable(scroll);
  ui::BindCallback<&ImportDialog::Answer, false>(*this, *this);
  UpdateAddButton();
}

std::vector<bool> ImportDialog::Chosen() const {
  std::vector<bool> chosen;
  for (const Fl_Check_Button* box : boxes) chosen.push_back(box != nullptr && box->value() != 0);
  return chosen;
}

void ImportDialog::UpdateAddButton() {
  const std::vector<bool> chosen = Chosen();
  const auto n = std::count(chosen.begin(), chosen.end(), true);
  // Kept in a member because label() stores the pointer, not the text. With nothing ticked it
  // reads "Add 0 events" and the button is disabled.
  add_label_ = n == 1 ? "Add 1 event" : "Add " + std::to_string(n) + " events";
  add_button->label(add_label_.c_str());
  n > 0 ? add_button->activate() : add_button->deactivate();
  redraw();
}

void ImportDialog::ShowError(const Error& e) {
  // Assigning may move the string's buffer, so the label is set again from it.
  summary_ = LabelText(ExplainError(e));
  summary_line_->label(summary_.c_str());
  summary_line_->labelcolor(kProblemInk);
  redraw();
}

void ImportDialog::Answer(bool add) {
  added_ = add;
  done_ = true;
}

int ImportDialog::handle(int event) {
  if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    Answer(false);
    return 1;
  }
  // A focused check box does not take Enter, and what FLTK then does with
  // it moved the focus to the next box: wherever the focus is, Enter is Add
  // (on Cancel, Cancel), as the Add button's label promises.
  if (event == FL_KEYBOARD &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && NoModifiers()) {
    if (Fl::focus() == cancel_button) {
      Answer(false);
    } else if (add_button->active()) {
      Answer(true);
    }
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

bool ImportDialog::Run(Fl_Window* parent) {
  if (parent != nullptr) {
    position(parent->x() + std::max(0, (parent->w() - w()) / 2),
             parent->y() + std::max(0, (parent->h() - h()) / 2));
  }
  set_modal();
  show();
  add_button->take_focus();
  done_ = false;
  added_ = false;
  while (!done_ && shown()) Fl::wait(1e20);
  hide();
  // A window hidden without an answer leaves added_ false, which reads as Cancel.
  return added_ && add_button->active();
}

}  // namespace brimday::editor

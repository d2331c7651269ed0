#include "editor/import_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "editor/desktop_look.h"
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
constexpr int kFontSize = 13;

// The characters of UTF-8 text: the columns it takes in a fixed-width font.
size_t Columns(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The most of a message the table shows, so that the note after it stays
// in sight.
constexpr size_t kMessageColumns = 36;

// text cut with "..." to at most columns characters.
std::string Fitted(const std::string& text, size_t columns) {
  if (Columns(text) <= columns) return text;
  size_t kept = 0, end = 0;
  while (end < text.size() && kept < columns - 3) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++kept;
  }
  return text.substr(0, end) + "...";
}

// The rows' cells padded to their widest, as brimday-events writes its table.
std::vector<std::string> Lines(const std::vector<ImportRow>& rows) {
  const auto cells = [](const ImportRow& r) {
    return std::vector<std::string>{r.what, r.date,    r.repeats, r.warn,
                                    Fitted(r.message, kMessageColumns), r.note};
  };
  std::vector<size_t> widths(6, 0);
  for (const ImportRow& row : rows) {
    const std::vector<std::string> c = cells(row);
    for (size_t i = 0; i < c.size(); ++i) widths[i] = std::max(widths[i], Columns(c[i]));
  }
  std::vector<std::string> lines;
  for (const ImportRow& row : rows) {
    const std::vector<std::string> c = cells(row);
    std::string line;
    for (size_t i = 0; i < c.size(); ++i) {
      const std::string pad(widths[i] - Columns(c[i]), ' ');
      line += i == 3 ? pad + c[i] : c[i] + (i + 1 < c.size() ? pad : "");
      if (i + 1 < c.size()) line += "  ";
    }
    lines.push_back(LabelText(line));
  }
  return lines;
}

}  // namespace

std::string RowTip(const ImportRow& row) {
  std::string tip = LabelText(row.message);
  if (!row.note.empty()) tip += "\n" + LabelText(row.note);
  return tip;
}

ImportDialog::ImportDialog(const std::vector<ImportRow>& rows, const std::vector<bool>& choosable,
                           const std::string& summary)
    : Fl_Double_Window(kWidth, kHeight, "Import events"), summary_(LabelText(summary)) {
  std::vector<ImportRow> all{ImportHeadings()};
  all.insert(all.end(), rows.begin(), rows.end());
  texts_ = Lines(all);

  auto* heading = new Fl_Box(10 + kBoxWidth, 10, kWidth - 20 - kBoxWidth, kRowHeight);
  heading->label(texts_[0].c_str());
  heading->labelfont(FL_COURIER_BOLD);
  heading->labelsize(kFontSize);
  heading->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

  auto* scroll = new Fl_Scroll(10, 10 + kRowHeight, kWidth - 20,
                               kHeight - 30 - kRowHeight - kButtonHeight - 30);
  scroll->type(Fl_Scroll::BOTH);
  fl_font(FL_COURIER, kFontSize);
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
    const int width = static_cast<int>(fl_width(texts_[i + 1].c_str())) + 8;
    auto* text = new Fl_Box(scroll->x() + kBoxWidth, y, width, kRowHeight);
    text->label(texts_[i + 1].c_str());
    text->labelfont(FL_COURIER);
    text->labelsize(kFontSize);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    // The row cuts a long message; hovering shows it whole, with its note,
    // so that rows alike at first sight can be told apart.
    text->copy_tooltip(RowTip(rows[i]).c_str());
    if (box == nullptr) text->labelcolor(FL_INACTIVE_COLOR);
  }
  scroll->end();

  summary_line_ = new Fl_Box(10, scroll->y() + scroll->h() + 4, kWidth - 20, 24);
  summary_line_->label(summary_.c_str());
  summary_line_->labelsize(kFontSize);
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
  add_label_ = n == 1 ? "Add 1 event" : "Add " + std::to_string(n) + " events";
  add_button->label(add_label_.c_str());
  n > 0 ? add_button->activate() : add_button->deactivate();
  redraw();
}

void ImportDialog::ShowError(const Error& e) {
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
  return added_ && add_button->active();
}

}  // namespace brimday::editor

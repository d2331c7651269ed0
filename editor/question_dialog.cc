#include "editor/question_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "editor/label_text.h"
#include "ui/callback.h"

namespace brimday::editor {

namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 12;
constexpr int kIcon = 50;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kTextSize = 14;

// The height of text wrapped at width, at the question's size.
int TextHeight(const std::string& text, int width) {
  fl_font(FL_HELVETICA, kTextSize);
  int w = width, h = 0;
  fl_measure(text.c_str(), w, h, 1);
  return h;
}

}  // namespace

QuestionDialog::QuestionDialog(const char* title, const std::string& question,
                               const char* yes_label, char yes_key)
    : Fl_Double_Window(kWidth, 100, title), question_(LabelText(question)) {
  auto* icon = new Fl_Box(kMargin, kMargin, kIcon, kIcon, "?");
  icon->box(FL_THIN_UP_BOX);
  icon->labelfont(FL_TIMES_BOLD);
  icon->labelsize(34);
  icon->color(FL_WHITE);
  icon->labelcolor(FL_BLUE);
  const int text_x = kMargin + kIcon + kMargin;
  const int text_w = kWidth - text_x - kMargin;
  const int text_h = std::max(kIcon, TextHeight(question_, text_w - 6) + 8);
  question_box = new Fl_Box(text_x, kMargin, text_w, text_h);
  question_box->label(question_.c_str());
  question_box->labelsize(kTextSize);
  question_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  const int y = kMargin + text_h + kMargin;
  // Cancel first: it has the focus when the question shows.
  cancel_button = new Fl_Return_Button(kWidth - kMargin - kButtonWidth, y, kButtonWidth,
                                       kButtonHeight, "Cancel");
  ui::BindCallback<&QuestionDialog::No>(*cancel_button, *this);
  yes_button = new Fl_Button(kWidth - 2 * (kMargin + kButtonWidth) + kMargin / 2, y,
                             kButtonWidth, kButtonHeight, yes_label);
  yes_button->shortcut(FL_ALT + yes_key);
  ui::BindCallback<&QuestionDialog::Yes>(*yes_button, *this);
  end();
  size(kWidth, y + kButtonHeight + kMargin);
  resizable(nullptr);
  // Escape and the window's close button answer Cancel.
  ui::BindCallback<&QuestionDialog::No>(*this, *this);
}

int QuestionDialog::handle(int event) {
  // Enter on the change button presses it; anywhere else it is Cancel's.
  if (event == FL_KEYBOARD && Fl::focus() == yes_button &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
    Yes();
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

void QuestionDialog::Answer(bool yes) noexcept {
  yes_ = yes;
  answered_ = true;
  hide();
}

bool QuestionDialog::Ask(Fl_Window* parent) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  if (parent != nullptr) {
    Fl::screen_work_area(sx, sy, sw, sh, parent->x() + parent->w() / 2,
                         parent->y() + parent->h() / 2);
    sx = std::clamp(parent->x() + (parent->w() - w()) / 2, sx, std::max(sx, sx + sw - w()));
    sy = std::clamp(parent->y() + (parent->h() - h()) / 2, sy, std::max(sy, sy + sh - h()));
  } else {
    Fl::screen_work_area(sx, sy, sw, sh);
    sx += (sw - w()) / 2;
    sy += (sh - h()) / 2;
  }
  position(sx, sy);
  set_modal();
  show();
  cancel_button->take_focus();
  answered_ = false;
  yes_ = false;
  while (!answered_ && shown()) Fl::wait(1e20);
  hide();
  return yes_;
}

}  // namespace brimday::editor

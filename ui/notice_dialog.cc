#include "ui/notice_dialog.h"

#include <FL/Fl.H>

#include <algorithm>

#include "ui/callback.h"
#include "ui/notice_drawing.h"
#include "ui/pictures.h"
#include "ui/splash_window.h"

namespace brimday::ui {

TForm2::TForm2(Application& app, TForm1& form1)
    : Form(app, kNoticeWidth, kNoticeHeight, "Event Message"), form1_(form1) {
  // Tab order is creation order.
  Button1 = new PushButton(36, kNoticeButtonTop, 75, 25, "OK");
  BindCallback<&TForm2::Button1Click>(*Button1, *this);
  Button2 = new PushButton(148, kNoticeButtonTop, 75, 25, "Acknowledge");
  BindCallback<&TForm2::Button2Click>(*Button2, *this);
  end();
  icon(&ProgramIcon());
  last_focus_ = Button1;
}

void TForm2::SetLabel1Caption(std::string text) {
  label1_caption_ = std::move(text);
  // A text taller than the label makes the dialog taller: the buttons move
  // down, the width stays.
  const int height = NoticeHeight(label1_caption_, NoticeMaxHeight());
  size(kNoticeWidth, height);
  // Placed anew, as resizing a window scales its children.
  const int top = kNoticeButtonTop + height - kNoticeHeight;
  Button1->resize(36, top, 75, 25);
  Button2->resize(148, top, 75, 25);
  redraw();
}

void TForm2::Button1Click() {
  AckChosen = false;
  CloseWith(ModalResult::kOk);
}

void TForm2::Button2Click() {
  AckChosen = true;
  CloseWith(ModalResult::kAcknowledge);
}

void TForm2::FormActivate() {
  if (form1_.DueToday) {
    const bool had_focus = Fl::focus() == Button2;
    Button2->deactivate();
    // FLTK would hand the focus on to OK; here no button has it until the
    // user presses Tab or clicks. The dialog itself keeps it, so keys still
    // reach it.
    if (had_focus || Fl::focus() == nullptr) FocusNoChild();
  } else {
    Button2->activate();
  }
  form1_.Timer1.SetEnabled(false);
}

void TForm2::BeforeModalShow() {
  if (!placed_) {
    placed_ = true;
    // Centred as a notice whose text fits; a taller one reaches further down.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    position(sx + std::max(0, (sw - kNoticeWidth) / 2), sy + std::max(0, (sh - kNoticeHeight) / 2));
  } else if (moved_up_) {
    position(x(), kept_y_);
  }
  // A notice that would reach below the work area moves up just enough for
  // this showing; the next one is at the place again.
  moved_up_ = false;
  int wx = 0, wy = 0, ww = 0, wh = 0;
  Fl::screen_work_area(wx, wy, ww, wh, 0);
  const int lowest = std::max(wy, wy + wh - h());
  if (y() > lowest) {
    moved_up_ = true;
    kept_y_ = y();
    position(x(), lowest);
  }
}

void TForm2::BeforeClose() {
  if (Fl::focus() == Button1 || Fl::focus() == Button2) last_focus_ = Fl::focus();
}

void TForm2::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) DrawNotice(label1_caption_, 0, 0, h());
  draw_children();
}

}  // namespace brimday::ui

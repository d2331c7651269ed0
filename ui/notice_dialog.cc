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
  Button1 = new PushButton(36, 116, 75, 25, "OK");
  BindCallback<&TForm2::Button1Click>(*Button1, *this);
  Button2 = new PushButton(148, 116, 75, 25, "Acknowledge");
  BindCallback<&TForm2::Button2Click>(*Button2, *this);
  end();
  icon(&ProgramIcon());
  last_focus_ = Button1;
}

void TForm2::SetLabel1Caption(std::string text) {
  label1_caption_ = std::move(text);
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
  if (placed_) return;
  placed_ = true;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  position(sx + std::max(0, (sw - w()) / 2), sy + std::max(0, (sh - h()) / 2));
}

void TForm2::BeforeClose() {
  if (Fl::focus() == Button1 || Fl::focus() == Button2) last_focus_ = Fl::focus();
}

void TForm2::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) DrawNotice(label1_caption_, 0, 0);
  draw_children();
}

}  // namespace brimday::ui

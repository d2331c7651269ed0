#include "ui/button.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "ui/drawing.h"
#include "ui/fonts.h"

namespace brimday::ui {

namespace {
// The desktop's default font for controls: "MS Sans Serif", character height 11.
constexpr int kCaptionSize = 11;
}  // namespace

PushButton::PushButton(int x, int y, int w, int h, const char* caption)
    : Fl_Button(x, y, w, h), caption_(caption) {
  box(FL_NO_BOX);
  // FLTK's own label drawing would read "@" as a symbol: the caption is drawn
  // by draw() instead.
  label(nullptr);
}

int PushButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this) {
    const int key = Fl::event_key();
    if ((key == FL_Enter || key == FL_KP_Enter || key == ' ') &&
        !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
      if (!active_r()) return 0;
      set_changed();
      do_callback();
      return 1;
    }
    return 0;
  }
  return Fl_Button::handle(event);
}

void PushButton::draw() {
  const bool down = value() != 0;
  fl_color(kButtonFace);
  fl_rectf(x(), y(), w(), h());
  if (down) {
    DrawFrame(x(), y(), w(), h(), FL_BLACK, FL_BLACK);
    DrawFrame(x() + 1, y() + 1, w() - 2, h() - 2, kShadow, kShadow);
  } else {
    DrawFrame(x(), y(), w(), h(), kHighlight, FL_BLACK);
    DrawFrame(x() + 1, y() + 1, w() - 2, h() - 2, kButtonFace, kShadow);
  }
  fl_font(FontOf(Face::kSans), kCaptionSize);
  const int shift = down ? 1 : 0;
  const int text_y = y() + (h() - fl_height()) / 2 + shift;
  if (active_r()) {
    fl_color(FL_BLACK);
    DrawLabel(caption_, x() + shift, text_y, w(), fl_height(), Align::kCenter, true, false);
  } else {
    fl_color(kHighlight);
    DrawLabel(caption_, x() + 1, text_y + 1, w(), fl_height(), Align::kCenter, true, false);
    fl_color(kShadow);
    DrawLabel(caption_, x(), text_y, w(), fl_height(), Align::kCenter, true, false);
  }
  if (Fl::focus() == this && Fl::visible_focus()) {
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT);
    fl_rect(x() + 4, y() + 4, w() - 8, h() - 8);
    fl_line_style(FL_SOLID);
  }
}

}  // namespace brimday::ui

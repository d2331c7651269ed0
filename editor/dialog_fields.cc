#include "editor/dialog_fields.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <cstring>

#include "editor/event_dialog.h"
#include "ui/callback.h"

namespace brimday::editor {

bool NoModifiers() { return (Fl::event_state() & (FL_ALT | FL_CTRL | FL_SHIFT | FL_META)) == 0; }

int FieldInput::handle(int event) {
  if (event == FL_SHORTCUT && shortcut() != 0 && Fl::test_shortcut(shortcut())) {
    if (take_focus()) position(size(), 0);
    return 1;
  }
  return Fl_Input::handle(event);
}

int SecretFieldInput::handle(int event) {
  if (event == FL_SHORTCUT && shortcut() != 0 && Fl::test_shortcut(shortcut())) {
    if (take_focus()) position(size(), 0);
    return 1;
  }
  return Fl_Secret_Input::handle(event);
}

void SecretFieldInput::Wipe() {
  // Once anything is typed or set, value() is the field's own buffer.
  if (size() > 0) explicit_bzero(const_cast<char*>(value()), static_cast<size_t>(size()));
  value("");
}

int WarnDaysInput::handle(int event) {
  if (event == FL_KEYBOARD && (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down) &&
      NoModifiers()) {
    if (Fl::event_key() == FL_Up) {
      ui::CallAtBoundary<&EventDialog::StepWarnDays, 1>(dialog_);
    } else {
      ui::CallAtBoundary<&EventDialog::StepWarnDays, -1>(dialog_);
    }
    return 1;
  }
  return FieldInput::handle(event);
}

int RepeatsGroup::handle(int event) {
  if (event == FL_FOCUS) {
    if (contains(Fl::focus()) && Fl::focus() != this) return 1;
    Fl_Widget* target = child(0);
    for (int i = 0; i < children(); ++i) {
      if (static_cast<Fl_Button*>(child(i))->value() != 0) target = child(i);
    }
    return target->take_focus();
  }
  if (event == FL_KEYBOARD && NoModifiers()) {
    int step = 0;
    switch (Fl::event_key()) {
      case FL_Left:
      case FL_Up: step = -1; break;
      case FL_Right:
      case FL_Down: step = 1; break;
      default: return 0;  // Tab and the rest: the dialog's
    }
    int at = find(Fl::focus());
    if (at >= children()) at = 0;
    auto* next = static_cast<Fl_Button*>(child((at + step + children()) % children()));
    next->take_focus();
    next->setonly();
    next->do_callback();
    return 1;
  }
  if (event == FL_KEYBOARD) return 0;
  return Fl_Group::handle(event);
}

}  // namespace brimday::editor

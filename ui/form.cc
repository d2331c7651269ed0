#include "ui/form.h"

#include <FL/Fl.H>

#include <vector>

#include "ui/callback.h"
#include "ui/desktop.h"

namespace brimday::ui {

namespace {

// The children that can take the focus, in tab order.
std::vector<Fl_Widget*> FocusableChildren(Fl_Group& group) {
  std::vector<Fl_Widget*> result;
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child->visible() && child->active() && child->visible_focus()) result.push_back(child);
  }
  return result;
}

bool IsBackwardKey(int key) {
  return key == FL_Left || key == FL_Up || (key == FL_Tab && (Fl::event_state() & FL_SHIFT));
}

}  // namespace

bool IsNavigationKey(int key) {
  return key == FL_Tab || key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down;
}

Form::Form(Application& app, int client_width, int client_height, const char* caption)
    : Fl_Double_Window(client_width, client_height), app_(app), caption_(caption) {
  border(0);
  box(FL_NO_BOX);
  xclass("Brimday");
  BindCallback<&Form::CloseCommand>(*this, *this);
  app_.RegisterForm(*this);
}

Form::~Form() { app_.UnregisterForm(*this); }

void Form::Show() {
  copy_label(app_.Title().c_str());
  show();
  // The application title labels the program's task-bar button.
  ShowOnTaskbar(*this);
  if (!app_.OwnerWindow().empty()) SetOwner(*this, app_.OwnerWindow());
  AfterShow();
}

ModalResult Form::ShowModal() {
  modal_result_ = ModalResult::kNone;
  focus_no_child_ = false;
  BeforeModalShow();
  set_modal();
  Show();
  // A notice shown behind other windows would leave the check waiting
  // unseen.
  BringToFront(*this);
  Fl_Widget* first = FocusOnShow();
  if (first == nullptr || !first->take_focus()) FocusNoChild();
  app_.Guard([this] { FormActivate(); });
  while (shown()) Fl::wait(1e20);
  return modal_result_;
}

void Form::Close() {
  if (shown()) {
    BeforeClose();
    hide();
  }
  if (app_.MainForm() == this) app_.Terminate();
}

void Form::CloseWith(ModalResult result) {
  modal_result_ = result;
  Close();
}

void Form::FocusNoChild() {
  focus_no_child_ = true;
  Fl::focus(this);
}

int Form::handle(int event) {
  if (event == FL_PUSH) focus_no_child_ = false;
  // When the window system gives the window the focus, FLTK hands it on to
  // a child; a form that keeps it itself keeps it.
  if (event == FL_FOCUS && focus_no_child_) return 1;
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    const int key = Fl::event_key();
    // Escape closes FLTK windows by default; here it does nothing.
    if (key == FL_Escape) return 1;
    if (IsNavigationKey(key)) {
      focus_no_child_ = false;
      std::vector<Fl_Widget*> order = FocusableChildren(*this);
      if (!order.empty()) {
        const int n = static_cast<int>(order.size());
        int current = -1;
        for (int i = 0; i < n; ++i) {
          if (order[i] == Fl::focus()) current = i;
        }
        int next;
        if (IsBackwardKey(key)) {
          next = current < 0 ? n - 1 : (current + n - 1) % n;
        } else {
          next = current < 0 ? 0 : (current + 1) % n;
        }
        order[next]->take_focus();
        return 1;
      }
    }
  }
  return Fl_Double_Window::handle(event);
}

void Form::CloseCommand() {
  // FLTK calls this for Escape too; only the window system's close command
  // closes the form.
  if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape) {
    return;
  }
  Close();
}

}  // namespace brimday::ui

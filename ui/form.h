#ifndef BRIMDAY_UI_FORM_H_
#define BRIMDAY_UI_FORM_H_

#include <FL/Fl_Double_Window.H>

#include <string>

#include "ui/application.h"

namespace brimday::ui {

// How a modal showing of a form ended.
enum class ModalResult { kNone, kOk, kAcknowledge };

// A borderless top-level window with the events of the program's forms:
// FormActivate, modal showing and closing. Escape does nothing; a close
// command from the window system closes the form. Its contents are painted
// by the derived form's draw().
class Form : public Fl_Double_Window {
 public:
  // caption: the form's own caption, never shown; on the desktop the window
  // carries the application's title.
  Form(Application& app, int client_width, int client_height, const char* caption);
  ~Form() override;

  const std::string& Caption() const { return caption_; }

  // Shows the form without waiting, with a task-bar button.
  void Show();

  // Shows the form modally, raised and focused: other windows take no input, FormActivate runs
  // once as soon as the form is visible, and events are handled until the
  // form closes. Returns how it was closed.
  ModalResult ShowModal();

  // Closes the form: hides it, ends a modal showing, and for the main window
  // asks the application to quit.
  void Close();

  // Ends a modal showing with result.
  void CloseWith(ModalResult result);

  Application& App() { return app_; }

  // The error display of the form's callbacks: the application's.
  void ShowError(const Error& e) { app_.ShowError(e); }

 protected:
  // The form's activation handler; a modal showing runs it once, after the
  // form is visible and has its first focus.
  virtual void FormActivate() {}
  // Runs just before a modal showing makes the window visible.
  virtual void BeforeModalShow() {}
  // The widget a modal showing gives the focus to first; none: the form.
  virtual Fl_Widget* FocusOnShow() { return nullptr; }
  // Runs after Show() has made the window visible.
  virtual void AfterShow() {}
  // Runs while a closing form is still visible, just before it is hidden.
  virtual void BeforeClose() {}

  // Gives the form itself the keyboard focus, no child: keys still reach
  // the form, and it keeps the focus until the user presses Tab or an arrow
  // or clicks.
  void FocusNoChild();

  int handle(int event) override;

 private:
  // The window system's close command (FLTK's callback of the window).
  void CloseCommand();

  Application& app_;
  std::string caption_;
  ModalResult modal_result_ = ModalResult::kNone;
  bool focus_no_child_ = false;
};

// True for the keys that move the focus between a form's buttons.
bool IsNavigationKey(int key);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_FORM_H_

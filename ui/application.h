#ifndef BRIMDAY_UI_APPLICATION_H_
#define BRIMDAY_UI_APPLICATION_H_

#include <functional>
#include <string>

#include "eventfile/error.h"

class Fl_Window;

namespace brimday::ui {

class Form;

// Connects to the X display named by $DISPLAY and hands the connection to
// FLTK. On failure returns false and sets *problem to a one-line description
// (FLTK itself would end the process when it cannot open the display). Once
// connected, a failed X request is ignored instead of ending the process.
bool OpenDisplay(std::string* problem);

// Handles events until window has been exposed and painted, for at most
// max_seconds (a window that the window system keeps hidden is never
// exposed).
void WaitUntilPainted(Fl_Window& window, double max_seconds);

// The application object: its title, the main window, the message loop, the
// quit request and the error box that shows every error a handler lets out.
class Application {
 public:
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The caption of error boxes and the title the windows carry on the desktop.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // The window of another program that this program's windows belong to
  // (SetOwner), as its environment names it (kOwnerVariable); empty: none.
  const std::string& OwnerWindow() const { return owner_window_; }
  void SetOwnerWindow(std::string owner) { owner_window_ = std::move(owner); }

  // The first form created with this application becomes the main window;
  // closing it asks the application to quit.
  void RegisterForm(Form& form);
  void UnregisterForm(Form& form);
  Form* MainForm() const { return main_form_; }

  // Shows the main window and handles events until the quit request has been
  // taken. Returns at once when there is no main window.
  void Run();

  // Asks the message loop to end: the handler that asked runs on to its end,
  // a modal box that is open stays until the user dismisses it, and the loop
  // ends once control is back in it.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Runs a handler at the boundary of a toolkit callback (CatchAtBoundary):
  // an exception it lets out ends it and goes to ShowError.
  void Guard(const std::function<void()>& handler);

  // The check's error display. Shows e's message in the error box; the
  // cause of a failure of the event file (ExplainError) is printed as one
  // line on standard error, "brimday: <message>: <cause>". The one exception
  // is another run holding the event file's lock: a second check started at
  // the same time is no news to the user, whose reminders the first run is
  // showing, so the program ends quietly (EndQuietly).
  void ShowError(const Error& e);

  // Shows message in the modal error box (with the full stop rule applied)
  // and returns when the user has dismissed it, then runs the hook set with
  // SetAfterError. The program's exit status becomes kExitError.
  void ShowException(const std::string& message);

  // Prints "brimday: <message>" as one line on standard error, sets the
  // exit status to kExitLockHeld and closes the main window.
  void EndQuietly(const std::string& message);

  // The exit status for the run so far.
  static constexpr int kExitOk = 0;
  static constexpr int kExitError = 1;     // an error box was shown
  static constexpr int kExitLockHeld = 3;  // another run held the event file
  int ExitStatus() const { return exit_status_; }

  // Runs after every error box has been dismissed.
  void SetAfterError(std::function<void()> hook) { after_error_ = std::move(hook); }

 private:
  std::string title_;
  std::string owner_window_;
  Form* main_form_ = nullptr;
  bool terminated_ = false;
  int exit_status_ = kExitOk;
  std::function<void()> after_error_;
};

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_APPLICATION_H_

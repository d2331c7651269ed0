#include "ui/application.h"

// Fl_X (a shown window's X side, with its wait-for-expose flag) is declared
// only for code that asks for FLTK's internals.
#define FL_INTERNALS

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "eventfile/error.h"
#include "eventfile/explain_error.h"
#include "ui/callback.h"
#include "ui/error_box.h"
#include "ui/form.h"

namespace brimday::ui {

namespace {

// A failed request (a window that went away before a call on it reached the
// server, a focus change the server refuses) is not worth ending the program
// for: Xlib's own handler would print the error and exit in the middle of a
// check, so the event file would not be written. FLTK installs a handler of
// this kind only when it opens the display itself.
int IgnoreRequestError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool OpenDisplay(std::string* problem) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    *problem = "cannot open display: DISPLAY is not set";
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *problem = std::string("cannot open display \"") + name + "\"";
    return false;
  }
  XSetErrorHandler(IgnoreRequestError);
  fl_open_display(display);
  return true;
}

void WaitUntilPainted(Fl_Window& window, double max_seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
  // FLTK paints a new window only after its first Expose event.
  while (window.shown() && std::chrono::steady_clock::now() < deadline) {
    Fl_X* x = Fl_X::i(&window);
    if (x != nullptr && !x->wait_for_expose && !window.damage()) break;
    Fl::wait(0.005);
  }
  Fl::flush();
  if (fl_display != nullptr) XSync(fl_display, False);
}

void Application::RegisterForm(Form& form) {
  if (main_form_ == nullptr) main_form_ = &form;
}

void Application::UnregisterForm(Form& form) {
  if (main_form_ == &form) main_form_ = nullptr;
}

void Application::Run() {
  if (main_form_ == nullptr) return;
  main_form_->Show();
  // The loop also ends when no window is left, so a main window hidden by
  // other means cannot leave the process waiting forever.
  while (!terminated_ && Fl::first_window() != nullptr) Fl::wait(1e20);
}

void Application::Guard(const std::function<void()>& handler) {
  CatchAtBoundary(handler, [this](const Error& e) { ShowError(e); });
}

void Application::ShowError(const Error& e) {
  const std::string explained = ExplainError(e);
  if (e.kind() == Error::Kind::kLockHeld) {
    EndQuietly(explained);
    return;
  }
  // The box keeps the program's own words; the cause goes beside them,
  // where a log or the event window can show it.
  if (explained != e.what()) std::fprintf(stderr, "brimday: %s\n", explained.c_str());
  ShowException(e.what());
}

void Application::ShowException(const std::string& message) {
  exit_status_ = kExitError;
  ErrorBox box(title_, WithFullStop(message));
  box.ShowModal(owner_window_);
  if (after_error_) after_error_();
}

void Application::EndQuietly(const std::string& message) {
  std::fprintf(stderr, "brimday: %s\n", message.c_str());
  exit_status_ = kExitLockHeld;
  if (main_form_ != nullptr) {
    main_form_->Close();
  } else {
    Terminate();
  }
}

}  // namespace brimday::ui

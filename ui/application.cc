#include "ui/application.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <exception>

#include "ui/error_box.h"
#include "ui/form.h"

namespace brimday::ui {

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
  fl_open_display(display);
  return true;
}

void SyncDisplay() {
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
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  ShowException(message);
}

void Application::ShowException(const std::string& message) {
  ErrorBox box(title_, WithFullStop(message));
  box.ShowModal();
  if (after_error_) after_error_();
}

}  // namespace brimday::ui

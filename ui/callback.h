#ifndef BRIMDAY_UI_CALLBACK_H_
#define BRIMDAY_UI_CALLBACK_H_

// The boundary between the toolkit and the program: every widget's callback
// runs one of the program's member functions through here, and an exception
// it lets out stops here. FLTK is a C-style toolkit; an exception that went
// on into it would leave its event loop half way and end the program.

#include <FL/Fl_Widget.H>

#include <functional>
#include <type_traits>

#include "eventfile/error.h"

namespace brimday::ui {

// Runs action. An exception it lets out ends it and is handed to show_error
// as an Error: an Error as it was thrown (kind, errno, line and file kept),
// any other exception as an Error of its text, anything else as "Unknown
// error". show_error is the program's error display (the check's error box,
// the event window's status line); it must not throw.
void CatchAtBoundary(const std::function<void()>& action,
                     const std::function<void(const Error&)>& show_error);

// Calls (target.*action)(args...) at the boundary: an exception it lets out
// goes to target.ShowError(const Error&), the display of the window the
// action belongs to. An action declared noexcept needs no display.
template <auto action, auto... args, typename Target>
void CallAtBoundary(Target& target) {
  if constexpr (std::is_nothrow_invocable_v<decltype(action), Target&, decltype(args)...>) {
    std::invoke(action, target, args...);
  } else {
    CatchAtBoundary([&target] { std::invoke(action, target, args...); },
                    [&target](const Error& e) { target.ShowError(e); });
  }
}

// Makes widget's callback call (target.*action)(args...) at the boundary.
// target must outlive the widget's callbacks (a window and its own
// widgets, say).
//   BindCallback<&MainWindow::AddEvent>(*add_button, *this);
//   BindCallback<&EventDialog::StepWarnDays, 1>(*warn_up_button, *this);
template <auto action, auto... args, typename Target>
void BindCallback(Fl_Widget& widget, Target& target) {
  widget.callback(
      [](Fl_Widget*, void* data) { CallAtBoundary<action, args...>(*static_cast<Target*>(data)); },
      &target);
}

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_CALLBACK_H_

#ifndef BRIMDAY_UI_DESKTOP_H_
#define BRIMDAY_UI_DESKTOP_H_

class Fl_Window;

namespace brimday::ui {

// What the windows ask of the desktop, through the window manager's
// conventions (EWMH) where one runs and directly of the X server otherwise.
// Each call applies to a window that has just been shown; a request the
// server refuses (the window not yet mapped) is ignored.

// Gives the window a task-bar button: FLTK marks every borderless window
// _NET_WM_STATE_SKIP_TASKBAR, which leaves a window hidden behind others with
// nothing to find it by.
void ShowOnTaskbar(Fl_Window& window);

// Raises the window above every other and gives it the keyboard focus.
void BringToFront(Fl_Window& window);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_DESKTOP_H_

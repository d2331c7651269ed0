#ifndef BRIMDAY_UI_DESKTOP_H_
#define BRIMDAY_UI_DESKTOP_H_

#include <string>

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

// A window of one program can own the windows of another: the event window
// owns the windows of the check it starts, so that the window manager keeps
// the check's notices in front of it (WM_TRANSIENT_FOR). The check learns
// its owner from this variable of its environment.
inline constexpr char kOwnerVariable[] = "BRIMDAY_OWNER_WINDOW";

// The environment entry that names the shown window as the owner:
// "BRIMDAY_OWNER_WINDOW=<its X window id in decimal>".
std::string OwnerEntry(Fl_Window& window);

// Makes the shown window belong to the window owner names (the value of an
// OwnerEntry). Anything else, or the id of a window no longer there, is
// passed over: the window is then a window of its own, as without an owner.
void SetOwner(Fl_Window& window, const std::string& owner);

// Brings the shown windows of other programs that belong to window to the
// front, the topmost of them focused. Returns how many there were.
int BringOwnedToFront(Fl_Window& window);

}  // namespace brimday::ui

#endif  // BRIMDAY_UI_DESKTOP_H_

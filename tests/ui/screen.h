#ifndef BRIMDAY_TESTS_UI_SCREEN_H_
#define BRIMDAY_TESTS_UI_SCREEN_H_

// Helpers for the in-process window tests: steps run from the message loop,
// key presses, clicks and close commands sent through the X server as the
// window system would send them, and pixels read back from the screen.

#include <functional>
#include <vector>

class Fl_Widget;
class Fl_Window;

namespace brimday::ui::testing {

// Runs step from the message loop after seconds (inside any modal loop).
void After(double seconds, std::function<void()> step);

// Removes the steps that have not run yet.
void CancelSteps();

// Gives window the keyboard focus as a window manager would.
void FocusWindow(Fl_Window& window);

// Handles events for seconds.
void Pump(double seconds);

// Shows window, gives it the keyboard focus as a window manager would, and
// within it to widget: how a test starts on a window a person just opened.
void ShowFocused(Fl_Window& window, Fl_Widget& widget);

// Sends a key press and release to window; keysym as in X11/keysymdef.h,
// state e.g. ShiftMask.
void PressKey(Fl_Window& window, unsigned long keysym, unsigned state = 0);
// Sends a left-button click at x, y inside window, with the keys of state
// held (e.g. ShiftMask).
void Click(Fl_Window& window, int x, int y, unsigned state = 0);
// Turns the mouse wheel at x, y inside window: steps notches, down when
// positive, up when negative.
void Wheel(Fl_Window& window, int x, int y, int steps);
// Sends the window system's close command (WM_DELETE_WINDOW) to window.
void SendCloseCommand(Fl_Window& window);
// Draws every damaged window and waits for the X server.
void Flush();

// Handles the events the X server has sent so far (keys sent a moment ago,
// say), and nothing else: no timer runs, so no later step jumps the queue
// on a machine too busy to keep the steps' times.
void HandleSentEvents();

// The screen's pixel at x, y as 0xRRGGBB.
unsigned long ScreenPixel(int x, int y);
// The screen's pixels in the rectangle x, y, w, h as 0xRRGGBB, row by row.
std::vector<unsigned long> ScreenPixels(int x, int y, int w, int h);

}  // namespace brimday::ui::testing

#endif  // BRIMDAY_TESTS_UI_SCREEN_H_

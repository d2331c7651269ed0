#include "tests/ui/screen.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <set>

namespace brimday::ui::testing {

namespace {

std::set<std::function<void()>*>& Pending() {
  static std::set<std::function<void()>*> pending;
  return pending;
}

void RunStep(void* data) {
  std::unique_ptr<std::function<void()>> step(static_cast<std::function<void()>*>(data));
  Pending().erase(step.get());
  (*step)();
}

XKeyEvent KeyEvent(Fl_Window& window, unsigned long keysym, unsigned state, int type) {
  XKeyEvent event{};
  event.type = type;
  event.display = fl_display;
  event.window = fl_xid(&window);
  event.root = RootWindow(fl_display, fl_screen);
  event.subwindow = None;
  event.time = CurrentTime;
  event.x = event.y = 1;
  event.x_root = window.x() + 1;
  event.y_root = window.y() + 1;
  event.same_screen = True;
  event.state = state;
  event.keycode = XKeysymToKeycode(fl_display, keysym);
  return event;
}

XButtonEvent ButtonEvent(Fl_Window& window, int x, int y, int type, unsigned state,
                         unsigned button = 1) {
  XButtonEvent event{};
  event.type = type;
  event.display = fl_display;
  event.window = fl_xid(&window);
  event.root = RootWindow(fl_display, fl_screen);
  event.subwindow = None;
  event.time = CurrentTime;
  event.x = x;
  event.y = y;
  event.x_root = window.x() + x;
  event.y_root = window.y() + y;
  event.same_screen = True;
  event.button = button;  // 1 the left button, 4 and 5 the wheel up and down
  event.state = state;
  return event;
}

}  // namespace

void After(double seconds, std::function<void()> step) {
  auto* pending = new std::function<void()>(std::move(step));
  Pending().insert(pending);
  Fl::add_timeout(seconds, RunStep, pending);
}

void CancelSteps() {
  for (std::function<void()>* step : Pending()) {
    Fl::remove_timeout(RunStep, step);
    delete step;
  }
  Pending().clear();
}

void FocusWindow(Fl_Window& window) {
  XSetInputFocus(fl_display, fl_xid(&window), RevertToParent, CurrentTime);
  XFlush(fl_display);
}

void Pump(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

void ShowFocused(Fl_Window& window, Fl_Widget& widget) {
  window.show();
  Pump(0.2);
  FocusWindow(window);
  widget.take_focus();
  Pump(0.1);
}

void PressKey(Fl_Window& window, unsigned long keysym, unsigned state) {
  XKeyEvent press = KeyEvent(window, keysym, state, KeyPress);
  XSendEvent(fl_display, press.window, True, KeyPressMask, reinterpret_cast<XEvent*>(&press));
  XKeyEvent release = KeyEvent(window, keysym, state, KeyRelease);
  XSendEvent(fl_display, release.window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&release));
  XFlush(fl_display);
}

void Click(Fl_Window& window, int x, int y, unsigned state) {
  XButtonEvent press = ButtonEvent(window, x, y, ButtonPress, state);
  XSendEvent(fl_display, press.window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&press));
  XButtonEvent release = ButtonEvent(window, x, y, ButtonRelease, state | Button1Mask);
  XSendEvent(fl_display, release.window, True, ButtonReleaseMask,
             reinterpret_cast<XEvent*>(&release));
  XFlush(fl_display);
}

void Wheel(Fl_Window& window, int x, int y, int steps) {
  const unsigned button = steps > 0 ? 5 : 4;
  for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
    XButtonEvent press = ButtonEvent(window, x, y, ButtonPress, 0, button);
    XSendEvent(fl_display, press.window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&press));
    XButtonEvent release = ButtonEvent(window, x, y, ButtonRelease, 0, button);
    XSendEvent(fl_display, release.window, True, ButtonReleaseMask,
               reinterpret_cast<XEvent*>(&release));
  }
  XFlush(fl_display);
}

void SendCloseCommand(Fl_Window& window) {
  XClientMessageEvent event{};
  event.type = ClientMessage;
  event.display = fl_display;
  event.window = fl_xid(&window);
  event.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  event.format = 32;
  event.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  event.data.l[1] = CurrentTime;
  XSendEvent(fl_display, event.window, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
  XFlush(fl_display);
}

void Flush() {
  Fl::flush();
  XSync(fl_display, False);
}

void HandleSentEvents() {
  XSync(fl_display, False);
  while (XPending(fl_display) > 0) {
    XEvent event;
    XNextEvent(fl_display, &event);
    fl_handle(event);
  }
}

unsigned long ScreenPixel(int x, int y) {
  Flush();
  XImage* image =
      XGetImage(fl_display, RootWindow(fl_display, fl_screen), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFFul;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel & 0xFFFFFF;
}

std::vector<unsigned long> ScreenPixels(int x, int y, int w, int h) {
  Flush();
  std::vector<unsigned long> pixels;
  XImage* image =
      XGetImage(fl_display, RootWindow(fl_display, fl_screen), x, y, w, h, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace brimday::ui::testing

#include "ui/desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <vector>

namespace brimday::ui {

namespace {

Atom Intern(const char* name) { return XInternAtom(fl_display, name, False); }

// A request to the window manager about window, as EWMH defines them: a
// client message to the root window.
void AskWindowManager(Window window, Atom message, long l0, long l1, long l2, long l3) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = fl_display;
  event.xclient.window = window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

void ShowOnTaskbar(Fl_Window& window) {
  if (fl_display == nullptr || !window.shown()) return;
  const Window xid = fl_xid(&window);
  const Atom state = Intern("_NET_WM_STATE");
  const Atom skip_taskbar = Intern("_NET_WM_STATE_SKIP_TASKBAR");

  // The window's own list of states (FLTK may have put others there, such as
  // _NET_WM_STATE_MODAL), without the one that hides it from the task bar.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, xid, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    std::vector<Atom> kept;
    if (format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        if (atoms[i] != skip_taskbar) kept.push_back(atoms[i]);
      }
    }
    XFree(data);
    XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept.data()),
                    static_cast<int>(kept.size()));
  }
  // A window manager reads the list when it takes the window on, which may
  // already have happened: tell it too (0: remove; 1: from an application).
  AskWindowManager(xid, state, 0, static_cast<long>(skip_taskbar), 0, 1);
  XFlush(fl_display);
}

void BringToFront(Fl_Window& window) {
  if (fl_display == nullptr || !window.shown()) return;
  const Window xid = fl_xid(&window);
  // Without a window manager the server does as it is told.
  XRaiseWindow(fl_display, xid);
  XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
  // With one, the window is activated as a pager or task bar asks for it
  // (source 2). A notice is what the user runs the program for; a plain
  // application request (source 1) lets focus-stealing prevention keep a new
  // dialog below the window the user is working in, where it cannot be seen.
  AskWindowManager(xid, Intern("_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0, 0);
  XFlush(fl_display);
}

}  // namespace brimday::ui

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

// Raises the window above every other and gives it the keyboard focus.
void RaiseAndFocus(Window xid) {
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

// The windows a property of window lists (_NET_CLIENT_LIST_STACKING and the
// like); none when it has no such property.
std::vector<Window> Windows(Window window, const char* property) {
  std::vector<Window> result;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, window, Intern(property), 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const Window* windows = reinterpret_cast<const Window*>(data);
      result.assign(windows, windows + count);
    }
    XFree(data);
  }
  return result;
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
  RaiseAndFocus(fl_xid(&window));
}

std::string OwnerEntry(Fl_Window& window) {
  const unsigned long xid = window.shown() ? fl_xid(&window) : 0;
  return std::string(kOwnerVariable) + "=" + std::to_string(xid);
}

void SetOwner(Fl_Window& window, const std::string& owner) {
  if (fl_display == nullptr || !window.shown()) return;
  // At most 19 digits: any such number fits.
  if (owner.empty() || owner.size() > 19 ||
      owner.find_first_not_of("0123456789") != std::string::npos) {
    return;
  }
  const unsigned long long id = std::stoull(owner);
  const Window owner_xid = static_cast<Window>(id);
  if (owner_xid == 0 || owner_xid != id) return;
  // A window id of no window (its program has ended) would leave the
  // window manager guessing.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(fl_display, owner_xid, &attributes) == 0) return;
  // The window manager reads the hint whenever it changes, also once the
  // window is on screen.
  XSetTransientForHint(fl_display, fl_xid(&window), owner_xid);
  XFlush(fl_display);
}

int BringOwnedToFront(Fl_Window& window) {
  if (fl_display == nullptr || !window.shown()) return 0;
  const Window owner = fl_xid(&window);
  const Window root = RootWindow(fl_display, fl_screen);
  // The top-level windows from the bottom up: as a window manager keeps
  // them, else as the server stacks them.
  std::vector<Window> windows = Windows(root, "_NET_CLIENT_LIST_STACKING");
  if (windows.empty()) {
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(fl_display, root, &root_back, &parent, &children, &count) != 0 &&
        children != nullptr) {
      windows.assign(children, children + count);
      XFree(children);
    }
  }
  std::vector<Window> owned;
  for (const Window w : windows) {
    if (fl_find(w) != nullptr) continue;  // one of this program's own
    Window owner_of_w = 0;
    XWindowAttributes attributes;
    if (XGetTransientForHint(fl_display, w, &owner_of_w) != 0 && owner_of_w == owner &&
        XGetWindowAttributes(fl_display, w, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      owned.push_back(w);
    }
  }
  // Each raised in turn keeps their order; the topmost (the notice waiting
  // for an answer) takes the focus.
  for (size_t i = 0; i < owned.size(); ++i) {
    if (i + 1 < owned.size()) {
      XRaiseWindow(fl_display, owned[i]);
    } else {
      RaiseAndFocus(owned[i]);
    }
  }
  XFlush(fl_display);
  return static_cast<int>(owned.size());
}

}  // namespace brimday::ui

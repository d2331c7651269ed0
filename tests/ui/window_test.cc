// The splash window and the notice dialog in-process, on a private Xvfb
// (1024 x 768, no window manager): keys, clicks and close commands go
// through the X server; pixels are read back from the screen.

// GoogleTest first: X.h, which FLTK's drawing header brings in, defines
// macros (None, Bool) that clash with GoogleTest's names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/check.h"
#include "eventfile/error.h"
#include "tests/common/child_process.h"
#include "tests/ui/screen.h"
#include "ui/application.h"
#include "ui/drawing.h"
#include "ui/error_box.h"
#include "ui/fonts.h"
#include "ui/notice_dialog.h"
#include "ui/notice_drawing.h"
#include "ui/splash_window.h"

namespace brimday::ui {
namespace {

using testing::After;
using testing::CancelSteps;
using testing::Click;
using testing::FocusWindow;
using testing::HandleSentEvents;
using testing::PressKey;
using testing::Pump;
using testing::ScreenPixel;
using testing::ScreenPixels;
using testing::SendCloseCommand;

// Pixels compare as 0xRRGGBB, the form ScreenPixel's results take in these tests: 0x000080 is no
// red, no green and 0x80 of blue.
constexpr unsigned long kNavyPixel = 0x000080;

// Gives a test its own application, splash and dialog. ShowNotice and Run block in an event loop,
// so what a test does meanwhile has to be queued with After beforehand; the queued steps send
// input and store what they see in the test's locals, and the expectations follow once the
// blocking call has returned.
class ShellTest : public ::testing::Test {
 protected:
  // The two windows refer to each other. form2 takes form1 in its constructor, so form1, built
  // first, can be told of its dialog only here.
  ShellTest() { form1.SetDialog(&form2); }

  // Queued steps hold references to locals of a test body that has already ended by now. They are
  // cancelled first, so that a watchdog or a late step cannot run in the next test's loop.
  void TearDown() override {
    CancelSteps();
    form2.hide();
    form1.hide();
  }

  // Ends a run or a showing that should long have ended.
  void Watchdog(double seconds) {
    // The step runs inside whichever loop is still going, so it undoes all the things a loop may
    // be waiting for: an open error box, the dialog, the splash and the application itself. Time
    // counts from this call, and nothing in the fixture withdraws an earlier watchdog before
    // TearDown, so in a test that sets several, the first one bounds the whole test.
    After(seconds, [this] {
      ADD_FAILURE() << "still running after the watchdog's time";
      if (ErrorBox::Current() != nullptr) ErrorBox::Current()->Dismiss();
      form2.hide();
      form1.hide();
      app.Terminate();
    });
  }

  // The dialog's screen position; valid once it has been shown.
  unsigned long DialogPixel(int x, int y) { return ScreenPixel(form2.x() + x, form2.y() + y); }

  // Leftmost and rightmost columns holding anything but navy inside the
  // notice label, over rows top..bottom of the dialog; -1 when none.
  std::pair<int, int> InkColumns(int top, int bottom) {
    // Columns are scanned from left to right, so first is set once and last moves on with each
    // inked column. The scan covers x = 2 to 260 and leaves out the two-pixel bevel on either side
    // of the 263-pixel dialog, which is not navy. Ink in columns 120 to 130 gives {120, 130}, a
    // width of second - first + 1 = 11.
    int first = -1, last = -1;
    for (int x = 2; x < 261; ++x) {
      for (int y = top; y < bottom; ++y) {
        if (DialogPixel(x, y) != kNavyPixel) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    }
    return {first, last};
  }

  // The order of these members matters: both windows are built with app, form2 also with form1,
  // and they are destroyed in reverse. checks and check stand before form1 because its callback
  // uses them.
  Application app;
  int checks = 0;
  std::function<void(Shell&)> check;
  // Counts the runs of the check even when a test supplies none, so that tests can tell one run
  // from none or two. A test sets check before Run or FormActivate to put its own work, or an
  // exception, into the check.
  TForm1 form1{app, [this](Shell& shell) {
                 ++checks;
                 if (check) check(shell);
               }};
  TForm2 form2{app, form1};
};

// --- the dialog ----------------------------------------------------------

TEST_F(ShellTest, DueTodayGreysAcknowledgeAndOnlyOkCloses) {
  // The flags start out as the opposite of what is expected, so a step that never runs fails the
  // test instead of passing unnoticed. The other tests do the same.
  bool acknowledge_active = true;
  bool shown_after_click = false;
  form2.AckChosen = true;  // as left by an earlier showing
  After(0.2, [&] {
    acknowledge_active = form2.Button2->active();
    // Button position plus an offset: 37 right and 12 down from the corner of Acknowledge at 148,
    // 116. OK has its corner at 36, 116, so the same offset hits it too.
    Click(form2, 148 + 37, 116 + 12);
  });
  After(0.5, [&] {
    shown_after_click = form2.shown();
    Click(form2, 36 + 37, 116 + 12);
  });
  Watchdog(5);
  // Blocks until the showing ends. The greyed button must ignore the click at 0.2 s, so it takes
  // the click on OK at 0.5 s to return, with the stale AckChosen cleared.
  EXPECT_FALSE(form1.ShowNotice("Dentist\r\rDue Today", true));
  EXPECT_FALSE(acknowledge_active);
  EXPECT_TRUE(shown_after_click);
  EXPECT_FALSE(form2.AckChosen);
}

TEST_F(ShellTest, ClickingAcknowledgeReportsIt) {
  After(0.2, [&] { Click(form2, 148 + 37, 116 + 12); });
  Watchdog(5);
  EXPECT_TRUE(form1.ShowNotice("Dentist\r\rDue in 5 days.", false));
  EXPECT_TRUE(form2.AckChosen);
}

// The first showing starts on OK, and Tab then Return chooses Acknowledge. The second must open
// with the focus still on Acknowledge; Left takes it back to OK, and space presses that.
TEST_F(ShellTest, AckChosenAcrossShowingsAndFocusKeptFromLastTime) {
  Fl_Widget* first_focus = nullptr;
  After(0.2, [&] {
    first_focus = Fl::focus();
    PressKey(form2, XK_Tab);
  });
  After(0.4, [&] { PressKey(form2, XK_Return); });
  Watchdog(5);
  EXPECT_TRUE(form1.ShowNotice("first", false));
  EXPECT_EQ(form2.Button1, first_focus);
  EXPECT_TRUE(form2.AckChosen);

  Fl_Widget* second_focus = nullptr;
  After(0.2, [&] {
    second_focus = Fl::focus();
    PressKey(form2, XK_Left);
  });
  After(0.4, [&] { PressKey(form2, XK_space); });
  // AckChosen is still true from the first showing here, so pressing OK has to clear it as well as
  // make the call return false.
  EXPECT_FALSE(form1.ShowNotice("second", false));
  EXPECT_EQ(form2.Button2, second_focus);
  EXPECT_FALSE(form2.AckChosen);
}

TEST_F(ShellTest, ArrowsAndShiftTabMoveFocusBothWays) {
  // Each key in turn, from OK (the first focus), and the button that has
  // the focus once the key has been handled.
  static const struct {
    const char* name;
    unsigned long keysym;
    unsigned state;
    // A pointer to member, because the table is static while form2 belongs to the fixture of the
    // running test; form2.*c.focus picks the button when the step runs.
    PushButton* TForm2::*focus;
  } cases[] = {
      {"Right", XK_Right, 0, &TForm2::Button2},
      {"Down", XK_Down, 0, &TForm2::Button1},
      {"Shift+Tab", XK_Tab, ShiftMask, &TForm2::Button2},
      {"Up", XK_Up, 0, &TForm2::Button1},
      {"Left", XK_Left, 0, &TForm2::Button2},
      {"Tab", XK_Tab, 0, &TForm2::Button1},
  };
  // One step, run as soon as the dialog's loop handles events: each key is
  // handled before the next is sent.
  After(0, [&] {
    // Lets the events of the showing itself be handled first, so that the focus read next is the
    // settled one and not that of a half-shown window.
    HandleSentEvents();
    EXPECT_EQ(form2.Button1, Fl::focus()) << "on showing";
    for (const auto& c : cases) {
      // With two buttons each move, forwards or backwards, lands on the other one. The six keys go
      // Acknowledge, OK, Acknowledge, OK, Acknowledge, OK, so the keypad Enter after the loop
      // presses OK.
      PressKey(form2, c.keysym, c.state);
      HandleSentEvents();
      EXPECT_EQ(form2.*c.focus, Fl::focus()) << c.name;
    }
    PressKey(form2, XK_KP_Enter);
  });
  Watchdog(5);
  EXPECT_FALSE(form1.ShowNotice("keys", false));  // Enter on OK
}

TEST_F(ShellTest, ShowingDisablesTheSplashTimerForGood) {
  // The timer is already running once the fixture is built, before the splash has been shown. Its
  // two seconds therefore count from construction, which the slow-start tests further down rely
  // on.
  EXPECT_TRUE(form1.Timer1.Enabled());
  EXPECT_FALSE(form1.NoticeShown());
  bool enabled_while_shown = true;
  After(0.2, [&] {
    enabled_while_shown = form1.Timer1.Enabled();
    PressKey(form2, XK_Return);
  });
  Watchdog(5);
  form1.ShowNotice("x", false);
  EXPECT_FALSE(enabled_while_shown);
  EXPECT_TRUE(form1.NoticeShown());
  form1.Show();
  Pump(2.4);  // past the timer's two seconds: nothing closes the splash
  EXPECT_TRUE(form1.shown());
  EXPECT_FALSE(app.Terminated());
  EXPECT_FALSE(form1.Timer1.Enabled());
}

// FLTK by default closes a window on an Escape that nothing else handles, so both windows have to
// override that. The dialog is tested inside its loop, the splash afterwards with Pump, when the
// showing has already disabled the timer that would otherwise close it.
TEST_F(ShellTest, EscapeDoesNothing) {
  bool shown_after_escape = false;
  After(0.2, [&] { PressKey(form2, XK_Escape); });
  After(0.5, [&] {
    shown_after_escape = form2.shown();
    PressKey(form2, XK_Tab);
  });
  After(0.6, [&] { PressKey(form2, XK_Return); });
  Watchdog(5);
  // Cleared beforehand, so that the result can come only from the Tab and Return sent after
  // Escape.
  form2.AckChosen = false;
  EXPECT_TRUE(form1.ShowNotice("x", false));
  EXPECT_TRUE(shown_after_escape);

  form1.Show();
  Pump(0.2);
  PressKey(form1, XK_Escape);
  Pump(0.3);
  EXPECT_TRUE(form1.shown());
  EXPECT_FALSE(app.Terminated());
}

// The result of ShowNotice is not simply AckChosen: after a close command it is false, although
// AckChosen keeps the true of the showing before. Callers must use the result to learn how this
// showing ended.
TEST_F(ShellTest, CloseCommandEndsTheShowingWithoutTouchingAckChosen) {
  After(0.2, [&] { Click(form2, 148 + 37, 116 + 12); });
  Watchdog(5);
  ASSERT_TRUE(form1.ShowNotice("first", false));
  After(0.2, [&] { SendCloseCommand(form2); });
  EXPECT_FALSE(form1.ShowNotice("closed by the window system", false));
  EXPECT_TRUE(form2.AckChosen);
  EXPECT_FALSE(form2.shown());
}

// The first showing leaves the focus on Acknowledge, and the second greys that button. The focus
// must then rest on neither button: Return does nothing, Tab moves to OK, and the next Return
// closes the dialog.
TEST_F(ShellTest, AcknowledgeDisabledWhileFocusedLeavesNoButtonFocused) {
  After(0.2, [&] { PressKey(form2, XK_Tab); });
  After(0.3, [&] { PressKey(form2, XK_Return); });
  Watchdog(6);
  ASSERT_TRUE(form1.ShowNotice("first", false));

  bool button_focused = true;
  bool shown_after_enter = false;
  Fl_Widget* after_tab = nullptr;
  After(0.2, [&] {
    button_focused = Fl::focus() == form2.Button1 || Fl::focus() == form2.Button2;
    PressKey(form2, XK_Return);
  });
  After(0.5, [&] {
    shown_after_enter = form2.shown();
    PressKey(form2, XK_Tab);
  });
  After(0.7, [&] {
    after_tab = Fl::focus();
    PressKey(form2, XK_Return);
  });
  EXPECT_FALSE(form1.ShowNotice("due today", true));
  EXPECT_FALSE(button_focused);
  EXPECT_TRUE(shown_after_enter);
  EXPECT_EQ(form2.Button1, after_tab);
}

TEST_F(ShellTest, WindowsArePlacedFromTheScreen) {
  EXPECT_EQ(428, form1.x());
  EXPECT_EQ(100, form1.y());
  int first_x = -1, first_y = -1;
  After(0.2, [&] {
    first_x = form2.x();
    first_y = form2.y();
    PressKey(form2, XK_Return);
  });
  Watchdog(5);
  form1.ShowNotice("x", false);
  // Centred with integer division: (1024 - 263) / 2 = 380 and (768 - 151) / 2 = 308.
  EXPECT_EQ((1024 - 263) / 2, first_x);
  EXPECT_EQ((768 - 151) / 2, first_y);

  form2.position(10, 20);  // as if the user had moved it
  After(0.2, [&] {
    first_x = form2.x();
    first_y = form2.y();
    PressKey(form2, XK_Return);
  });
  form1.ShowNotice("y", false);
  // The dialog is centred for its first showing only; a later one leaves it where it was last put.
  EXPECT_EQ(10, first_x);
  EXPECT_EQ(20, first_y);
}

// --- the desktop ----------------------------------------------------------

// The X server's view of the windows: states, stacking, focus.
class DesktopTest : public ShellTest {
 protected:
  // Runs before the windows and the application are destroyed. Waiting for each program after the
  // signal reaps it and makes sure that a window manager has gone before the next test starts.
  ~DesktopTest() override {
    for (pid_t pid : programs_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  // False makes the server create an atom that does not exist yet, so a name nobody has used still
  // gives a real atom to compare with, one that matches no state in a list.
  static Atom Intern(const char* name) { return XInternAtom(fl_display, name, False); }

  // The atoms of a window property (a window manager's list of states, say).
  static std::vector<Atom> Atoms(Window window, const char* property) {
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 items of 32 bits. A property that does not exist is no error but comes
    // back empty, so callers cannot tell a missing property from an empty one. Window ids are the
    // same integer type as atoms, which is why the lists of windows are read through here too.
    if (XGetWindowProperty(fl_display, window, Intern(property), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        // Xlib hands out format 32 data as an array of long, 8 bytes an item on 64-bit systems,
        // whatever the name of the format says. Reading it as 32-bit integers would give wrong
        // values there.
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(values, values + count);
      }
      XFree(data);
    }
    return atoms;
  }

  static bool HasState(Fl_Window& window, const char* state) {
    const std::vector<Atom> states = Atoms(fl_xid(&window), "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), Intern(state)) != states.end();
  }

  static Window Root() { return RootWindow(fl_display, fl_screen); }

  // Handles events until done() holds, for at most seconds.
  static bool PumpUntil(const std::function<bool()>& done, double seconds) {
    // Turns of 0.02 s, 50 to the second, so 10 seconds are 500 turns. The time done() itself takes
    // comes on top, and it is asked once more after the last turn. Steps may call this too, while
    // the dialog's own loop is waiting further out.
    for (int i = 0; i < seconds * 50; ++i) {
      if (done()) return true;
      Pump(0.02);
    }
    return done();
  }

  // Without a window manager: whether a is stacked above b among the
  // screen's top-level windows.
  static bool StackedAbove(Fl_Window& a, Fl_Window& b) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(fl_display, Root(), &root, &parent, &children, &count);
    // XQueryTree lists children from bottom to top, so the higher index is the upper window. A
    // window that is not found stays at -1, and the result is then false for either of them. A
    // window manager would put the windows into frames of its own, and they would no longer be
    // children of the root.
    int index_a = -1, index_b = -1;
    for (unsigned int i = 0; i < count; ++i) {  // bottom to top
      if (children[i] == fl_xid(&a)) index_a = static_cast<int>(i);
      if (children[i] == fl_xid(&b)) index_b = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return index_a > index_b && index_b >= 0;
  }

  static Window FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    return focus;
  }

  // Starts a program on this display, its output thrown away; it is ended
  // with the test.
  void Start(std::vector<std::string> argv) {
    test::Command command;
    command.argv = std::move(argv);
    command.stdout_path = "/dev/null";
    command.stderr_path = "/dev/null";
    const pid_t pid = test::StartCommand(command);
    // A program that could not be started is not reported here. The callers notice it when the
    // window or property they wait for does not appear in time.
    if (pid > 0) programs_.push_back(pid);
  }

  // Starts openbox and waits until it manages windows.
  bool StartWindowManager() {
    Start({"openbox"});
    // A window manager that follows the EWMH convention sets this property on the root window once
    // it is running, so its presence is the sign to go on.
    return PumpUntil([] { return !Atoms(Root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, 10);
  }

  // Starts another program with a window over the middle of the screen,
  // where the dialog goes, and returns its window once the window manager
  // has taken it on.
  Window StartOtherProgram() {
    // Centred like the dialog: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234. It spans 312 to
    // 711 across and 234 to 533 down, which covers the dialog's whole place, 380 to 642 and 308 to
    // 458.
    Start({"xlogo", "-geometry", "400x300+312+234"});
    Window found = 0;
    PumpUntil(
        [&] {
          for (Atom client : Atoms(Root(), "_NET_CLIENT_LIST")) {
            // The splash is the one window of our own that may be listed at this point, and it
            // must already be shown for fl_xid to give its window.
            if (client != fl_xid(&form1)) found = client;
          }
          return found != 0;
        },
        10);
    return found;
  }

  // The X server's time now (as event timestamps give it).
  static Time ServerTime() {
    // One tiny window, never mapped, serves all calls for as long as the program runs. Its events
    // must be selected before the property is changed, or the wait below would have nothing to
    // wait for.
    static Window probe = 0;
    if (probe == 0) {
      probe = XCreateSimpleWindow(fl_display, Root(), 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(fl_display, probe, PropertyChangeMask);
    }
    const unsigned char byte = 0;
    XChangeProperty(fl_display, probe, XA_STRING, XA_STRING, 8, PropModeReplace, &byte, 1);
    XEvent event;
    // Changing a property makes the server send an event stamped with its own clock. This call
    // blocks until that event arrives and takes only matching events of the probe window, leaving
    // those for FLTK in the queue.
    XWindowEvent(fl_display, probe, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  // Marks window as the one the user has just been typing in, as toolkits
  // do on every key press (the window manager keeps new windows that are
  // not the user's from taking the focus away from it).
  static void UserWorksIn(Window window) {
    // Held as unsigned long because Xlib expects format 32 data as an array of long when writing
    // as well as when reading.
    const unsigned long now = ServerTime();
    XChangeProperty(fl_display, window, Intern("_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&now), 1);
    XFlush(fl_display);
  }

  // Asks the window manager to activate window, as a task bar does.
  static void Activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    // Under EWMH, source 2 stands for a pager or task bar acting for the user. A window manager
    // may turn down the same request from an ordinary program.
    event.xclient.data.l[0] = 2;
    // The request goes to the root window with the two substructure masks, because that is where a
    // window manager listens for it.
    XSendEvent(fl_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(fl_display);
  }

  // With a window manager: the active window and the topmost one it manages.
  static Window ActiveWindow() {
    const std::vector<Atom> active = Atoms(Root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
  }
  static Window TopmostWindow() {
    const std::vector<Atom> stacking = Atoms(Root(), "_NET_CLIENT_LIST_STACKING");
    // The stacking list runs from bottom to top, so its last entry is the topmost window.
    return stacking.empty() ? 0 : stacking.back();
  }

  // A titled window over the middle of the screen, where the dialog goes.
  Fl_Double_Window other{312, 234, 400, 300, "Another window"};

 private:
  std::vector<pid_t> programs_;
};

TEST_F(DesktopTest, SplashAndDialogHaveATaskbarButton) {
  form1.Show();
  Pump(0.2);
  // No window manager runs in this test to rewrite the property, so it holds what the program
  // itself has asked for.
  EXPECT_FALSE(HasState(form1, "_NET_WM_STATE_SKIP_TASKBAR"));
  bool dialog_skips_taskbar = true, dialog_modal = false;
  After(0.2, [&] {
    dialog_skips_taskbar = HasState(form2, "_NET_WM_STATE_SKIP_TASKBAR");
    dialog_modal = HasState(form2, "_NET_WM_STATE_MODAL");
    PressKey(form2, XK_Return);
  });
  Watchdog(5);
  form1.ShowNotice("Dentist", false);
  EXPECT_FALSE(dialog_skips_taskbar);
  EXPECT_TRUE(dialog_modal);
}

TEST_F(DesktopTest, EveryShowingRaisesAndFocusesTheDialog) {
  // Constructing an FLTK window makes it the current group, and widgets created later would become
  // its children until end() is called.
  other.end();
  other.show();
  Pump(0.2);
  for (const char* notice : {"first", "second"}) {
    // Both turns begin with the other window on top and focused. Without that, the second showing
    // could pass merely because the dialog was still in front from the first.
    XRaiseWindow(fl_display, fl_xid(&other));
    FocusWindow(other);
    Pump(0.2);
    ASSERT_EQ(fl_xid(&other), FocusedWindow());
    bool above = false;
    bool focused = false;
    After(0.2, [&] {
      above = StackedAbove(form2, other);
      focused = FocusedWindow() == fl_xid(&form2);
      PressKey(form2, XK_Return);
    });
    Watchdog(5);
    form1.ShowNotice(notice, false);
    EXPECT_TRUE(above) << notice;
    EXPECT_TRUE(focused) << notice;
  }
}

TEST_F(DesktopTest, UnderAWindowManagerTheDialogComesToTheFrontOfTheFocusedWindow) {
  ASSERT_TRUE(StartWindowManager()) << "openbox did not start";
  form1.Show();
  const Window other_program = StartOtherProgram();
  ASSERT_NE(0u, other_program) << "xlogo did not start";
  for (const char* notice : {"first", "second"}) {
    Activate(other_program);
    ASSERT_TRUE(PumpUntil([&] { return ActiveWindow() == other_program; }, 10)) << notice;
    // Gives the other program the newest user time, the hardest case for the dialog: a window
    // manager may hold back a new window that looks older than the user's last key press.
    UserWorksIn(other_program);
    Pump(0.1);
    bool active = false;
    bool topmost = false;
    bool skips_taskbar = true;
    After(0.1, [&] {
      active = PumpUntil([&] { return ActiveWindow() == fl_xid(&form2); }, 10);
      topmost = TopmostWindow() == fl_xid(&form2);
      skips_taskbar = HasState(form2, "_NET_WM_STATE_SKIP_TASKBAR");
      // Calls the button's handler instead of sending a key, so the showing ends even if the
      // dialog has not become active and the expectations below can report it.
      form2.Button1Click();
    });
    // Longer than elsewhere, because the step inside the showing may itself wait up to 10 seconds
    // for the activation.
    Watchdog(30);
    form1.ShowNotice(notice, false);
    EXPECT_TRUE(active) << notice;
    EXPECT_TRUE(topmost) << notice;
    EXPECT_FALSE(skips_taskbar) << notice;
    EXPECT_FALSE(HasState(form1, "_NET_WM_STATE_SKIP_TASKBAR"));
  }
}

// --- pictures --------------------------------------------------------------

TEST_F(ShellTest, DialogLooksAsDesigned) {
  std::map<std::string, unsigned long> pixels;
  int yellow_in_heading = 0;
  After(0.3, [&] {
    pixels["outer top left"] = DialogPixel(0, 0);
    pixels["outer second ring"] = DialogPixel(1, 1);
    pixels["outer bottom right"] = DialogPixel(262, 150);
    // The frame around the heading is 259 x 31 at 2, 2, so its last pixel is at 2 + 259 - 1 = 260
    // and 2 + 31 - 1 = 32. It is dark at the top left and light at the bottom right, which looks
    // sunken, while the outer bevel is the other way round and looks raised.
    pixels["bevel1 top left"] = DialogPixel(2, 2);
    pixels["bevel1 bottom right"] = DialogPixel(260, 32);
    pixels["panel"] = DialogPixel(5, 60);
    pixels["heading box"] = DialogPixel(45, 9);
    pixels["button face"] = DialogPixel(36 + 3, 116 + 20);
    for (int y = 8; y < 28; ++y) {
      // Counts the yellow pixels in the heading's box, x from 44 to 195 and y from 8 to 27. The
      // test asks for more than 100 and not an exact number, since that depends on the font.
      for (int x = 44; x < 196; ++x) yellow_in_heading += DialogPixel(x, y) == 0xFFFF00;
    }
    PressKey(form2, XK_Return);
  });
  Watchdog(10);
  form1.ShowNotice("Dentist\r\rDue in 5 days.", false);
  EXPECT_EQ(0xFFFFFFu, pixels["outer top left"]);
  EXPECT_EQ(0xFFFFFFu, pixels["outer second ring"]);
  EXPECT_EQ(0x808080u, pixels["outer bottom right"]);
  EXPECT_EQ(0x808080u, pixels["bevel1 top left"]);
  EXPECT_EQ(0xFFFFFFu, pixels["bevel1 bottom right"]);
  EXPECT_EQ(kNavyPixel, pixels["panel"]);
  EXPECT_EQ(kNavyPixel, pixels["heading box"]);
  EXPECT_EQ(0xC0C0C0u, pixels["button face"]);
  EXPECT_GT(yellow_in_heading, 100);
}

TEST_F(ShellTest, SplashIsPaintedBeforeTheCheckRuns) {
  std::map<std::string, unsigned long> pixels;
  // The pixels are read from inside the check. Had the splash not been painted by then, they would
  // show whatever was on the screen before.
  check = [&](Shell&) {
    auto at = [](int x, int y) { return ScreenPixel(428 + x, 100 + y); };
    pixels["outer bevel top left"] = at(0, 0);
    pixels["outer bevel bottom right"] = at(168, 104);
    pixels["inner bevel top left"] = at(2, 2);
    pixels["inner bevel bottom right"] = at(166, 102);
    pixels["panel"] = at(150, 50);
    pixels["picture sheet"] = at(85, 27);
    pixels["picture pin"] = at(91, 20);
  };
  Watchdog(10);
  // No notice is shown in this check, so the splash's timer ends the run by itself.
  app.Run();
  EXPECT_EQ(0xFFFFFFu, pixels["outer bevel top left"]);
  EXPECT_EQ(0x808080u, pixels["outer bevel bottom right"]);
  EXPECT_EQ(0x808080u, pixels["inner bevel top left"]);
  EXPECT_EQ(0xFFFFFFu, pixels["inner bevel bottom right"]);
  EXPECT_EQ(kNavyPixel, pixels["panel"]);
  EXPECT_EQ(0xFFFF00u, pixels["picture sheet"]);
  EXPECT_EQ(0x008080u, pixels["picture pin"]);
}

TEST_F(ShellTest, LogoLettersAreGreyWithAWhiteEdge) {
  int grey = 0, white = 0, white_with_grey_below_right = 0;
  check = [&](Shell&) {
    // "BRIM": white at 16, 8 and grey one pixel right of and below it.
    for (int y = 8; y < 40; ++y) {
      for (int x = 16; x < 80; ++x) {
        const unsigned long p = ScreenPixel(428 + x, 100 + y);
        grey += p == 0x808080;
        if (p == 0xFFFFFF) {
          ++white;
          // Counts the white pixels whose lower right neighbour is not white. The total must equal
          // white, so no white pixel may have another one diagonally below it: the white is an
          // edge one pixel thick, not a filled letter.
          white_with_grey_below_right += ScreenPixel(428 + x + 1, 100 + y + 1) != 0xFFFFFF;
        }
      }
    }
  };
  Watchdog(10);
  app.Run();
  EXPECT_GT(grey, 100);
  EXPECT_GT(white, 5);
  EXPECT_LT(white, grey / 2);
  EXPECT_EQ(white, white_with_grey_below_right);
}

// --- the notice label --------------------------------------------------------

class NoticeLabelTest : public ShellTest {
 protected:
  // Shows caption and returns the ink columns over the given dialog rows.
  std::pair<int, int> ShowAndMeasure(const std::string& caption, int top, int bottom) {
    std::pair<int, int> columns{-1, -1};
    After(0.3, [&] {
      // Measured while the dialog is on the screen, since the pixels are gone once the key has
      // closed it. Callers pass rows 40 to 55 for the first line, as the label begins at row 40.
      columns = InkColumns(top, bottom);
      PressKey(form2, XK_Return);
    });
    Watchdog(20);
    form1.ShowNotice(caption, false);
    return columns;
  }

  double TextWidth(const char* text) {
    // fl_width measures in the font set last, so the label's font must be set again before
    // measuring; painting a window may have changed it.
    fl_font(FontOf(Face::kSans), 13);
    return fl_width(text);
  }
};

// A notice whose text fits its label, as it has always been drawn: the
// label a fixed 245 x 73 box that clips.
class FixedLabelNotice : public Fl_Double_Window {
 public:
  explicit FixedLabelNotice(std::string text)
      : Fl_Double_Window(kNoticeWidth, kNoticeHeight), text_(std::move(text)) {
    end();
    // Without a border the window's own corner sits where position() puts it, so its pixels can be
    // compared one to one with the dialog's.
    border(0);
  }

 protected:
  void draw() override {
    fl_color(kNavy);
    fl_rectf(0, 0, kNoticeWidth, kNoticeHeight);
    DrawRaisedBevel(0, 0, kNoticeWidth, kNoticeHeight, 2);
    fl_font(FontOf(Face::kSans), 13);
    fl_color(kWhite);
    // The label covers x from 8 to 252 and y from 40 to 112, which ends just above the buttons at
    // row 116. The buttons are not drawn here, so a comparison has to stop at that row.
    DrawLabel(text_, 8, 40, 245, 73, Align::kCenter, true, true);
    fl_color(kNavy);
    fl_rectf(44, 8, 152, 20);
    fl_font(FontOf(Face::kSansBold), 16);
    fl_color(kYellow);
    DrawLabel("EVENT MESSAGE", 44, 8, 152, 20, Align::kLeft, true, true);
    DrawFrame(2, 2, 259, 31, kShadow, kHighlight);
  }

 private:
  std::string text_;
};

TEST_F(NoticeLabelTest, TextsThatFitAreDrawnPixelForPixelAsBefore) {
  fl_open_display();
  fl_font(FontOf(Face::kSans), 13);
  // As wide as the label, and no wider.
  std::string edge = "x";
  while (fl_width((edge + "x").c_str()) <= 245) edge += "x";
  // Covers what could shift a pixel: an empty notice, doubled and single ampersands, an at sign, a
  // tab, outer spaces, four lines, characters of several bytes, and a line that just fits. edge is
  // the longest run of x that is no wider than 245.
  const std::string texts[] = {
      "Team meeting\r\rDue Today\rEvent Next Due 06/21/24",
      "Dentist\r\rDue in 5 days.",
      "",
      "A&&B and a@b.com\r&Underlined\r\rDue Tomorrow",
      "W\tW tabbed\r\rDue in ** EXPIRED ** days.",
      "  leading and trailing spaces  \r\rDue Today",
      "one\rtwo\rthree\rfour",
      "Gr\xC3\xBC\xC3\x9F"
      "e an die Gro\xC3\x9Fmutter\r\rDue in 12 days.",
      edge + "\r\rDue Today",
  };
  for (const std::string& text : texts) {
    form2.SetLabel1Caption(text);
    form2.position(0, 0);
    // Shown without ShowNotice, so nothing blocks and both windows are on the screen together: the
    // dialog from x = 0 to 262, the reference window from 400 on.
    form2.show();
    FixedLabelNotice before(text);
    before.position(400, 0);
    before.show();
    Pump(0.2);
    EXPECT_EQ(kNoticeWidth, form2.w()) << text;
    EXPECT_EQ(kNoticeHeight, form2.h()) << text;
    EXPECT_EQ(116, form2.Button1->y()) << text;
    EXPECT_EQ(116, form2.Button2->y()) << text;
    // Everything above the buttons.
    const auto now = ScreenPixels(form2.x(), form2.y(), kNoticeWidth, 116);
    EXPECT_EQ(ScreenPixels(before.x(), before.y(), kNoticeWidth, 116), now) << text;
    // Two failed reads could be equal as well, so the size is checked too: 263 x 116 = 30508
    // pixels.
    EXPECT_EQ(kNoticeWidth * 116, static_cast<int>(now.size())) << text;
    form2.hide();
  }
}

// Notices with lines wider than the label or more lines than it holds.
const struct {
  // The order counts: tests pick entries by index. The first two have their lengths asserted, the
  // second is the tall notice of the placement test, and the third holds the word that must be
  // broken.
  std::string notice;
  const char* what;
} kLongNotices[] = {
    {"Call the plumber about the leaking kitchen tap before Friday\r\rDue Today\r"
     "Event Next Due 06/21/24",
     "60 characters"},
    {"Gr\xC3\xBC\xC3\x9F"
     "e an Oma: Geschenk abholen, Karte schreiben, Blumen bestellen und den "
     "Tisch im Restaurant am Markt f\xC3\xBCr sieben Personen reservieren; danach die "
     "Einladungen verschicken und bei Tante K\xC3\xA4the fragen, ob sie den Kuchen backt oder "
     "ob wir ihn selbst holen\r\rDue in 5 days.",
     "255 bytes"},
    {"Order the Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4nsm\xC3\xBCtzen\r\r"
     "Due Tomorrow",
     "a word wider than the label"},
    {"one\rtwo\rthree\rfour\rfive\rsix\rseven", "seven lines"},
};

TEST_F(NoticeLabelTest, LongTextsAreShownWholeInADialogGrownDownJustEnough) {
  ASSERT_EQ(60u, kLongNotices[0].notice.find('\r'));
  ASSERT_EQ(255u, kLongNotices[1].notice.find('\r'));
  fl_open_display();
  for (const auto& c : kLongNotices) {
    // Set again on each turn, because painting the dialog in the turn before has changed the
    // current font, and all the measuring below depends on it.
    fl_font(FontOf(Face::kSans), 13);
    const int line = fl_height();
    const std::vector<LabelLine> lines = WrapLabel(c.notice, 245, true, 100);
    // Every character is in a line, none wider than the label, none cut
    // inside a UTF-8 character.
    std::string characters, shown;
    // Spaces and line ends are left out on both sides of the comparison, since wrapping may drop a
    // space where it breaks a line. The rest must come out complete and in order.
    for (char ch : c.notice) {
      if (ch != ' ' && ch != '\r') characters += ch;
    }
    std::vector<double> widths;
    for (const LabelLine& l : lines) {
      // fl_utf8test returns 0 for bytes that are not valid UTF-8, which is what a line would hold
      // if a character of several bytes were cut in two.
      EXPECT_NE(0, fl_utf8test(l.text.data(), static_cast<unsigned>(l.text.size()))) << l.text;
      widths.push_back(fl_width(l.text.data(), static_cast<int>(l.text.size())));
      EXPECT_LE(widths.back(), 245) << l.text;
      for (char ch : l.text) {
        if (ch != ' ') shown += ch;
      }
    }
    EXPECT_EQ(characters, shown) << c.what;
    ASSERT_GT(static_cast<int>(lines.size()) * line, 73) << c.what;

    std::vector<std::pair<int, int>> ink;
    // Starts at 0 because -1 is the expected result; a step that did not run would otherwise look
    // like a clean gap.
    std::pair<int, int> below_text{0, 0};
    int x = 0, y = 0, w = 0, h = 0;
    unsigned long button_face = 0, bottom_right = 0;
    After(0.3, [&] {
      x = form2.x(), y = form2.y(), w = form2.w(), h = form2.h();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const int top = 40 + static_cast<int>(i) * line;
        // Leaves out two rows at the top and bottom of the line, so that strokes reaching over
        // from a neighbouring line are not counted as this line's ink.
        ink.push_back(InkColumns(top + 2, top + line - 2));
      }
      // Searches the gap between the last line and the buttons, whose top is 35 above the bottom
      // edge: 151 - 35 = 116 in a dialog of normal height. Ink here would mean text that was not
      // accounted for.
      below_text = InkColumns(40 + static_cast<int>(lines.size()) * line, h - 35);
      button_face = DialogPixel(36 + 3, h - 35 + 20);
      bottom_right = DialogPixel(262, h - 1);
      PressKey(form2, XK_Return);
    });
    Watchdog(20);
    form1.ShowNotice(c.notice, false);
    // Taller by as much as the text is taller than the label; as wide and
    // at the same place as a notice whose text fits.
    EXPECT_EQ(kNoticeHeight - 73 + static_cast<int>(lines.size()) * line, h) << c.what;
    EXPECT_EQ(kNoticeWidth, w) << c.what;
    EXPECT_EQ((1024 - 263) / 2, x) << c.what;
    EXPECT_EQ((768 - 151) / 2, y) << c.what;
    EXPECT_EQ(0xC0C0C0u, button_face) << c.what;
    EXPECT_EQ(0x808080u, bottom_right) << c.what;
    EXPECT_EQ(-1, below_text.first) << c.what;
    // Each line drawn whole, centred inside the label.
    ASSERT_EQ(lines.size(), ink.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& text = lines[i].text;
      if (text.empty()) {
        EXPECT_EQ(-1, ink[i].first) << c.what << ": line " << i;
        continue;
      }
      EXPECT_GE(ink[i].first, 8) << c.what << ": " << text;
      EXPECT_LE(ink[i].second, 8 + 245 - 1) << c.what << ": " << text;
      // The measured width includes the blank margins of the outer letters, which leave no ink, so
      // the two may differ by a few pixels.
      EXPECT_NEAR(widths[i], ink[i].second - ink[i].first + 1, 4) << c.what << ": " << text;
      // The middle of the label is 8 + 122.5 = 130.5; the 1 added to the last column makes it the
      // right edge of the ink.
      EXPECT_NEAR(8 + 245 / 2.0, (ink[i].first + ink[i].second + 1) / 2.0, 2.5)
          << c.what << ": " << text;
    }
  }
  // The word wider than the label is broken inside it, and only it.
  fl_font(FontOf(Face::kSans), 13);
  const std::vector<LabelLine> lines = WrapLabel(kLongNotices[2].notice, 245, true, 100);
  ASSERT_LE(3u, lines.size());
  EXPECT_EQ("Order the", lines[0].text);
  EXPECT_EQ(std::string::npos, lines[1].text.find(' '));
  // Joined again, the two pieces give the word unchanged, so breaking inside it adds no hyphen and
  // loses no byte.
  EXPECT_EQ("Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4nsm\xC3\xBCtzen",
            lines[1].text + lines[2].text);
}

TEST_F(NoticeLabelTest, TallNoticeKeepsThePlaceOrMovesUpJustEnoughForThatShowing) {
  // A notice that grows but still fits below the usual place, one far taller than the screen, and
  // a short one, shown in this order on the same dialog. The last tells whether the size and place
  // of the second were meant for that showing only.
  const std::string texts[] = {kLongNotices[1].notice, std::string(std::size_t{1} << 20, 'W'),
                               "Dentist\r\rDue in 5 days."};
  std::vector<std::vector<int>> shown;
  for (const std::string& text : texts) {
    After(0.3, [&] {
      shown.push_back({form2.x(), form2.y(), form2.w(), form2.h()});
      PressKey(form2, XK_Return);
    });
    Watchdog(20);
    form1.ShowNotice(text, false);
  }
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ(380, shown[0][0]);
  EXPECT_EQ(308, shown[0][1]);
  EXPECT_LT(151, shown[0][3]);
  // The grown dialog still ends above the bottom of the screen from its usual y of 308, so there
  // is no reason to move it.
  EXPECT_GT(768, shown[0][1] + shown[0][3]);
  // No taller than the screen, moved up to fit it.
  EXPECT_EQ((std::vector<int>{380, 0, 263, 768}), shown[1]);
  // Back to 308 and 151: the move to the top did not become the dialog's new place, unlike a move
  // by the user.
  EXPECT_EQ((std::vector<int>{380, 308, 263, 151}), shown[2]);
}

TEST_F(NoticeLabelTest, AtSignIsPlainText) {
  // FLTK's own labels take an at sign as the start of a symbol. If that happened here, the ink
  // would not have the width of the plain text.
  const auto columns = ShowAndMeasure("a@b.com", 40, 55);
  const double width = TextWidth("a@b.com");
  ASSERT_GE(columns.first, 8);
  EXPECT_NEAR(width, columns.second - columns.first + 1, 2.5);
  EXPECT_NEAR(8 + (245 - width) / 2, columns.first, 2.5);  // centred
}

TEST_F(NoticeLabelTest, DoubleAmpersandShowsOneAmpersand) {
  // In a label an ampersand marks the next letter as underlined, and two stand for one. Showing
  // both would make the ink wider than A&B by a whole character.
  const auto columns = ShowAndMeasure("A&&B", 40, 55);
  EXPECT_NEAR(TextWidth("A&B"), columns.second - columns.first + 1, 2.5);
}

TEST_F(NoticeLabelTest, TabsExpandToStops) {
  const auto plain = ShowAndMeasure("W W", 40, 55);
  const auto tabbed = ShowAndMeasure("W\tW", 40, 55);
  // A tab drawn as a single space would give the same width as the plain text, so a clear 20
  // pixels more are asked for.
  EXPECT_GT(tabbed.second - tabbed.first, plain.second - plain.first + 20);
}

// --- text of any length ------------------------------------------------------

// Lines of a megabyte and more: the X server refuses a text request much
// over 256 KiB (Xlib then ends the program), and wrapping or measuring that
// is quadratic in the length never ends.
const std::size_t kHugeSizes[] = {std::size_t{1} << 20, std::size_t{10} << 20};

TEST_F(NoticeLabelTest, HugeLinesWrapAtOnceIntoANoticeAsTallAsTheScreen) {
  fl_font(FontOf(Face::kSans), 13);
  const int line = fl_height();
  const int last = (768 - 78) / line - 1;  // the last line shown whole
  auto rows = [line](int i) { return std::make_pair(40 + i * line + 2, 40 + (i + 1) * line - 2); };
  for (std::size_t size : kHugeSizes) {
    std::string underlines;
    // The same number of bytes, but each W underlined by an ampersand of its own, so half of the
    // text is marks that take up no width.
    for (std::size_t i = 0; i < size / 2; ++i) underlines += "&W";
    for (const std::string& notice : {std::string(size, 'W') + "\rshort", underlines}) {
      std::pair<int, int> first{-1, -1}, lowest{-1, -1};
      int height = 0;
      After(0.3, [&] {
        // Painting may take longer than the 0.3 s before this step, and pixels read too early
        // would show a dialog without its text.
        WaitUntilPainted(form2, 20);
        height = form2.h();
        first = InkColumns(rows(0).first, rows(0).second);
        lowest = InkColumns(rows(last).first, rows(last).second);
        PressKey(form2, XK_Return);
      });
      Watchdog(50);
      form1.ShowNotice(notice, false);
      EXPECT_EQ(768, height) << size;
      for (const auto& columns : {first, lowest}) {
        EXPECT_GE(columns.first, 8) << size;
        EXPECT_LE(columns.second, 8 + 245 - 1) << size;
        // The first and the lowest line must both be nearly full. A lowest line that was blank or
        // short would mean that the text had been cut before the label's end.
        EXPECT_GT(columns.second - columns.first, 200) << size;
      }
    }
  }
}

TEST(WrapText, BreaksAtSpacesInsideTheWidth) {
  fl_font(FontOf(Face::kSans), 12);
  static const struct {
    const char* text;
    // Both \r and \n end a line, an empty text still gives one empty line, and a line end at the
    // very end of the text gives an empty last line.
    std::vector<std::string> lines;
  } cases[] = {
      {"Cannot open file Events.Dat.", {"Cannot open file Events.Dat."}},
      {"", {""}},
      {"one\rtwo\nthree", {"one", "two", "three"}},
      {"end\n", {"end", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lines, WrapText(c.text, 420, 40)) << c.text;

  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  // Drops the space after the last word; the lines joined again with single spaces have none
  // there, and the comparison would fail.
  words.pop_back();
  const std::vector<std::string> lines = WrapText(words, 100, 40);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(TextLineWidth(line), 100) << line;
    // A break uses up the one space it falls on, so putting a space between the lines must give
    // back the whole text.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(words, joined);
  EXPECT_GT(lines.size(), 10u);
}

TEST(WrapText, HugeTextsKeepTheLinesThatFitAndEndInDots) {
  fl_font(FontOf(Face::kSans), 12);
  for (std::size_t size : kHugeSizes) {
    std::string words;
    while (words.size() < size) words += "word ";
    for (const std::string& text : {std::string(size, 'x'), words}) {
      const std::vector<std::string> lines = WrapText(text, 420, 30);
      // The last argument of WrapText limits the number of lines. Text beyond it is cut, and the
      // last line then ends in three dots while still keeping to the width.
      ASSERT_EQ(30u, lines.size()) << size;
      for (const std::string& line : lines) EXPECT_LE(TextLineWidth(line), 420) << size;
      EXPECT_EQ("...", lines.back().substr(lines.back().size() - 3)) << size;
      EXPECT_EQ(text.substr(0, lines[0].size()), lines[0]) << size;
    }
  }
}

TEST_F(ShellTest, ErrorBoxWithAHugeMessageFitsTheScreen) {
  for (std::size_t size : kHugeSizes) {
    ErrorBox box("Brimday", "'" + std::string(size, '7') + "' is not a valid date.");
    // The size is final once the box has been constructed, so it can be checked before the box is
    // shown.
    EXPECT_LE(box.w(), 1024) << size;
    EXPECT_LE(box.h(), 768) << size;
    After(0.3, [&] { box.Dismiss(); });
    Watchdog(20);
    box.ShowModal();
  }
}

// --- the lifecycle -------------------------------------------------------------

TEST_F(ShellTest, FailedXRequestDoesNotEndTheProgram) {
  // Xlib's default handler would print the error and exit at once.
  XMapWindow(fl_display, 0x1fffffff);  // no such window
  // Xlib sends requests without waiting, and the error for this one would turn up at some later
  // call. XSync forces the answer to arrive here, before the run begins.
  XSync(fl_display, False);
  Watchdog(10);
  app.Run();
  EXPECT_EQ(1, checks);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(ShellTest, NothingShownTheTimerEndsTheProgram) {
  Watchdog(10);
  app.Run();
  EXPECT_EQ(1, checks);
  EXPECT_FALSE(form1.shown());
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(Application::kExitOk, app.ExitStatus());
}

TEST_F(ShellTest, FileHeldByAnotherRunEndsTheProgramQuietly) {
  check = [](Shell&) { throw Error("Cannot open file Events.Dat", Error::Kind::kLockHeld); };
  bool box_shown = false;
  After(0.5, [&] {
    box_shown = ErrorBox::Current() != nullptr;
    // No box is expected. Should one appear, it is dismissed, so that the test fails on box_shown
    // and does not wait for the watchdog.
    if (box_shown) ErrorBox::Current()->Dismiss();
  });
  Watchdog(10);
  ::testing::internal::CaptureStderr();
  app.Run();
  EXPECT_EQ(
      "brimday: Cannot open file Events.Dat: another program holds its lock; try again when it "
      "has finished\n",
      ::testing::internal::GetCapturedStderr());
  EXPECT_FALSE(box_shown);
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(form1.shown());
  EXPECT_EQ(Application::kExitLockHeld, app.ExitStatus());
}

TEST_F(ShellTest, AFileThatCannotBeOpenedKeepsTheBoxsTextAndPrintsItsCause) {
  // The box says what the program always said; the cause goes to standard
  // error as one line, where a log or the event window shows it.
  char folder[] = "/tmp/brimday-ui.XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(folder));
  const std::string path = std::string(folder) + "/Events.Dat";
  // A FIFO is there and can be found, but it is not a regular file, so opening it fails for that
  // reason whatever rights the user running the tests has.
  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  check = [&](Shell& shell) {
    Check run(shell, DateSettings());
    RunCheck(run, path);
  };
  std::string message;
  After(0.5, [&] {
    if (ErrorBox::Current() != nullptr) {
      // Copied while the box is open, since the box is gone by the time Run returns.
      message = ErrorBox::Current()->Message();
      ErrorBox::Current()->Dismiss();
    }
  });
  Watchdog(10);
  ::testing::internal::CaptureStderr();
  app.Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unlink(path.c_str());
  ::rmdir(folder);
  EXPECT_EQ("Cannot open file " + path + ".", message);
  EXPECT_EQ("brimday: Cannot open file " + path + ": it is a FIFO, not a regular file\n", err);
  EXPECT_EQ(Application::kExitError, app.ExitStatus());
}

TEST_F(ShellTest, AfterANoticeTheCheckEndsTheProgram) {
  bool timer_enabled_at_end = true;
  check = [&](Shell& shell) {
    // Queued from inside the check, so that the 0.2 s count from just before the dialog is shown
    // and not from the start of the run.
    After(0.2, [&] { PressKey(form2, XK_Return); });
    shell.ShowNotice("Team meeting\r\rDue Today", true);
    timer_enabled_at_end = form1.Timer1.Enabled();
    // Showing the notice has disabled the splash's timer, so nothing else would end the run: the
    // check has to do it.
    if (shell.NoticeShown()) shell.EndProgram();
  };
  Watchdog(10);
  app.Run();
  EXPECT_FALSE(timer_enabled_at_end);
  EXPECT_FALSE(form1.shown());
  EXPECT_EQ(1, checks);
}

TEST_F(ShellTest, ErrorBoxOpenWhenTheTimerFiresEndsTheProgramOnDismissal) {
  std::string message;
  bool splash_shown_while_box_open = true;
  bool box_open = false;
  // The exception leaves the check and opens the error box. The timer comes due at about 2 s with
  // the box still open: it hides the splash, but the program goes on until the box is dismissed at
  // 2.8 s.
  check = [&](Shell&) { throw Error("'a@b' is not a valid date"); };
  After(0.5, [&] {
    if (ErrorBox::Current() != nullptr) message = ErrorBox::Current()->Message();
  });
  After(2.8, [&] {
    splash_shown_while_box_open = form1.shown();
    box_open = ErrorBox::Current() != nullptr;
    if (box_open) ErrorBox::Current()->Dismiss();
  });
  Watchdog(10);
  app.Run();
  // The box adds the full stop; the error's own text has none.
  EXPECT_EQ("'a@b' is not a valid date.", message);
  EXPECT_TRUE(box_open);
  EXPECT_FALSE(splash_shown_while_box_open);
  EXPECT_FALSE(form1.shown());
  EXPECT_EQ(Application::kExitError, app.ExitStatus());
}

TEST_F(ShellTest, ErrorAfterANoticeEndsTheProgramOnDismissal) {
  std::string message;
  check = [&](Shell& shell) {
    After(0.2, [&] { PressKey(form2, XK_Return); });
    shell.ShowNotice("first", false);
    throw Error("Invalid argument to date encode");
  };
  // Late enough for the notice to have been closed, about 0.2 s into the check, and for the box to
  // have opened after it. With the timer disabled by the notice, only the dismissal can end the
  // run.
  After(0.6, [&] {
    if (ErrorBox::Current() != nullptr) {
      message = ErrorBox::Current()->Message();
      PressKey(*ErrorBox::Current(), XK_Return);
    }
  });
  Watchdog(10);
  app.Run();
  EXPECT_EQ("Invalid argument to date encode.", message);
  EXPECT_FALSE(form1.shown());
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(Application::kExitError, app.ExitStatus());
}

TEST_F(ShellTest, TimerDueBeforeTheCheckWaitsForItAndEndsTheProgramAfterIt) {
  // A start so slow that the two seconds are up before the splash is
  // activated: the tick must not end the program before the check has run.
  Pump(2.5);
  EXPECT_FALSE(app.Terminated());
  EXPECT_FALSE(form1.CheckStarted());
  bool ended_during_check = true;
  check = [&](Shell&) { ended_during_check = app.Terminated(); };
  // Activated directly, without Run, so that the test decides when the check starts relative to
  // the tick that has already passed.
  form1.FormActivate();
  EXPECT_EQ(1, checks);
  EXPECT_FALSE(ended_during_check);
  // Nothing was shown and the time is up: the program ends at once.
  EXPECT_TRUE(app.Terminated());
}

TEST_F(ShellTest, TimerDueDuringTheCheckEndsTheProgramWhenTheCheckEnds) {
  bool ended_during_check = true;
  check = [&](Shell&) {
    // Handling events inside the check lets the tick arrive in the middle of it. The tick must
    // neither end the program nor hide the splash until the check has returned.
    Pump(2.5);
    ended_during_check = app.Terminated() || !form1.shown();
  };
  Watchdog(10);
  app.Run();
  EXPECT_EQ(1, checks);
  EXPECT_FALSE(ended_during_check);
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(form1.shown());
}

TEST_F(ShellTest, FirstPaintHeldBackPastTheTimerStillRunsTheCheck) {
  bool splash_shown_during_check = false;
  check = [&](Shell&) { splash_shown_during_check = form1.shown(); };
  // Replaces the wait for the first paint with one that outlasts the timer, so the tick comes
  // after the splash is shown but before the check has started.
  form1.SetFirstPaintWait([](Fl_Window&) { Pump(2.5); });
  Watchdog(10);
  app.Run();
  EXPECT_EQ(1, checks);
  EXPECT_TRUE(splash_shown_during_check);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(ShellTest, StalledDisplayServerAtStartStillRunsTheCheck) {
  // The X server stops answering right after start-up (a busy login) and
  // comes back after the splash's two seconds.
  const char* pid_text = std::getenv("BRIMDAY_XVFB_PID");
  ASSERT_NE(nullptr, pid_text) << "run under tests/with-xvfb.sh";
  const pid_t server = static_cast<pid_t>(std::atol(pid_text));
  // A stopped server still accepts requests into the socket, but a call that needs an answer
  // blocks until the server goes on.
  ASSERT_EQ(0, kill(server, SIGSTOP));
  // It takes a separate thread, because the main thread may be stuck in an X call and could not
  // run a step of its own. Until the join below nothing may return early: destroying a thread that
  // can still be joined ends the program, and the server has to be resumed for the tests that
  // follow.
  std::thread resume([server] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(server, SIGCONT);
  });
  bool splash_shown_during_check = false;
  check = [&](Shell&) { splash_shown_during_check = form1.shown(); };
  Watchdog(15);
  app.Run();
  resume.join();
  EXPECT_EQ(1, checks);
  EXPECT_TRUE(splash_shown_during_check);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(ShellTest, ReactivationDoesNotRunTheCheckAgain) {
  // Both changes of focus fall before the timer ends the run at about 2 s, so the splash is
  // activated again while it is still up. The check must have run just once all the same.
  After(0.5, [&] { FocusWindow(form1); });
  After(1.0, [&] { FocusWindow(form1); });
  Watchdog(10);
  app.Run();
  EXPECT_EQ(1, checks);
}

}  // namespace
}  // namespace brimday::ui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests opens no window, so it also works where there is no display, as when a build
  // asks for the names of the tests.
  if (!::testing::GTEST_FLAG(list_tests)) {
    std::string problem;
    // Done once for all tests, ahead of any fixture: the fixtures and the plain WrapText tests use
    // fl_display or fonts straight away. If it fails, the reason is printed and no test is run.
    if (!brimday::ui::OpenDisplay(&problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}

#!/usr/bin/env python3
"""End-to-end tests of the real brimday-editor on the X display in $DISPLAY
(tests/with-xvfb.sh gives each test its own 1024x768 Xvfb, no window manager).

Keys go to the windows with `xdotool key --window` and `xdotool type
--window`; the event file is read with brimday-events (`list --plain`) and
written with brimday-sample-events, so a test can plant records the companion
would refuse. Today is pinned with faketime for the window and the check.

Usage: editor_e2e_test.py CASE --editor BRIMDAY_EDITOR --events BRIMDAY_EVENTS
       --check BRIMDAY --sample BRIMDAY_SAMPLE_EVENTS
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from e2e_common import SEPARATOR, Failure, check, faketime, record  # noqa: E402

TODAY = "2024-06-14 10:00:00"


def wait_until(what, condition, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def find_window(name):
    """The id of the visible window whose title matches the regex name, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def wait_window(name, timeout=10):
    return wait_until("a window named " + name, lambda: find_window(name), timeout)


def wait_gone(name, timeout=10):
    wait_until("the window " + name + " to close", lambda: find_window(name) is None, timeout)


def key(wid, *keys):
    subprocess.run(["xdotool", "key", "--window", wid] + list(keys),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.15)


def type_text(wid, text):
    subprocess.run(["xdotool", "type", "--window", wid, text],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.15)


class Editor:
    """brimday-editor on an event file in a fresh folder."""

    def __init__(self, args, lines=None):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="brimday-editor-e2e.")
        self.path = os.path.join(self.folder, "Events.Dat")
        self.env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", NO_FAKE_STAT="1")
        # Check now runs the check beside the window, else the one on PATH.
        self.env["PATH"] = os.path.dirname(os.path.abspath(args.check)) + os.pathsep + \
            self.env.get("PATH", "")
        if lines is not None:
            self.write(lines)
        self.process = None

    def write(self, lines):
        subprocess.run([self.args.sample, "write", self.path], input="\n".join(lines) + "\n",
                       text=True, check=True, env=self.env)

    def start(self, data_dir=False):
        """The window on the file, or with data_dir on Events.Dat in the Brimday
        folder of the environment's HOME."""
        command = [self.args.editor] if data_dir else [self.args.editor, "--file", self.path]
        self.process = subprocess.Popen(
            faketime(TODAY) + command, env=self.env, cwd=self.folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        return wait_window("^Brimday ")

    def events(self, *extra):
        """brimday-events as the user would run it on the same file."""
        return subprocess.run(faketime(TODAY) + [self.args.events, "--file", self.path] +
                              list(extra), capture_output=True, text=True, env=self.env)

    def listed(self):
        r = self.events("list", "--plain")
        check(r.returncode == 0, "list failed: " + r.stderr)
        return [line.split("\t")[1:] for line in r.stdout.splitlines()]

    def raw(self):
        with open(self.path, "rb") as f:
            return f.read()

    def quit(self, wid):
        key(wid, "ctrl+q")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl+Q did not end the window")
        check(self.process.returncode == 0, "exit status %d" % self.process.returncode)

    def cleanup(self):
        # End the whole group the window leads.
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)


def root_windows(prop):
    """The windows a property of the root window lists, as xdotool numbers them."""
    out = subprocess.run(["xprop", "-root", prop], capture_output=True, text=True).stdout
    if "#" not in out:
        return []
    return [str(int(w.strip(), 16)) for w in out.split("#", 1)[1].split(",") if w.strip()]


def owner_of(wid):
    """The window wid is transient for, or None."""
    out = subprocess.run(["xprop", "-id", wid, "WM_TRANSIENT_FOR"], capture_output=True,
                         text=True).stdout
    return str(int(out.split("#", 1)[1].strip(), 16)) if "#" in out else None


def size_of(wid):
    out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(fields.get("Width", "0")), int(fields.get("Height", "0"))


class Programs:
    """Other programs on the display (a window manager, another program's
    window), ended with the test."""

    def __init__(self):
        self.started = []

    def start(self, argv):
        self.started.append(subprocess.Popen(argv, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, start_new_session=True))

    def start_window_manager(self, window):
        """Starts openbox once window is on screen, and waits until it has
        taken the window on (a window mapped while openbox is starting may be
        missed)."""
        self.start(["openbox"])
        wait_until("openbox", lambda: window in root_windows("_NET_CLIENT_LIST"))

    def end(self):
        for p in self.started:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def fill_dialog(dialog, date=None, message=None, weekly=False):
    """Types into the open event dialog: the date field has the focus with its
    text selected; Alt+M is the message field, Alt+W the weekly button."""
    if date is not None:
        key(dialog, "alt+d", "ctrl+a")
        type_text(dialog, date)
    if weekly:
        key(dialog, "alt+w")
    if message is not None:
        key(dialog, "alt+m", "ctrl+a", "BackSpace")
        type_text(dialog, message)


# --- the cases ------------------------------------------------------------------

def case_add(args):
    """Ctrl+N, a date and a message, Enter: brimday-events lists the event;
    the first event creates the file."""
    editor = Editor(args)
    try:
        main = editor.start()
        check(not os.path.exists(editor.path), "the window created the file")
        key(main, "ctrl+n")
        dialog = wait_window("^Add event$")
        fill_dialog(dialog, date="2024-06-20", message="Dentist")
        key(dialog, "Return")
        wait_gone("^Add event$")
        check(editor.listed() == [["2024-06-20", "0", "once", "no", "Dentist"]],
              "listed: %s" % editor.listed())
        # A weekly event entered with a past date is stored at its next day.
        key(main, "ctrl+n")
        dialog = wait_window("^Add event$")
        fill_dialog(dialog, date="2024-06-03", message="Bins", weekly=True)
        key(dialog, "Return")
        wait_gone("^Add event$")
        check(["2024-06-17", "0", "weekly", "no", "Bins"] in editor.listed(),
              "listed: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def case_more_repeat(args):
    """Ctrl+N, a past Friday, Alt+E: every 2 weeks in the Repeats dialog, Enter,
    Enter: the series is kept beside the file and its record is its next
    occurrence; Ctrl+Z takes both back."""
    editor = Editor(args)
    sidecar = editor.path + ".ics"
    try:
        main = editor.start()
        key(main, "ctrl+n")
        dialog = wait_window("^Add event$")
        fill_dialog(dialog, date="2024-06-07", message="Bins")
        key(dialog, "alt+e")
        repeats = wait_window("^Repeats$")
        key(repeats, "ctrl+a")
        type_text(repeats, "2")
        key(repeats, "Return")
        wait_gone("^Repeats$")
        key(dialog, "Return")
        wait_gone("^Add event$")
        check(os.path.exists(sidecar), "no file beside the event file")
        with open(sidecar, encoding="utf-8", newline="") as f:
            text = f.read()
        check("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n" in text, "beside the file: %r" % text)
        check("DTSTART;VALUE=DATE:20240607\r\n" in text, "beside the file: %r" % text)
        listed = editor.listed()
        check(len(listed) == 1 and listed[0][0] == "2024-06-21" and listed[0][-1] == "Bins",
              "listed: %s" % listed)
        key(main, "ctrl+z")
        wait_until("the undo", lambda: not os.path.exists(sidecar))
        check(editor.listed() == [], "after Ctrl+Z: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def case_edit_remove(args):
    """Enter edits the selected (soonest) event; Delete removes it after the
    question, which Escape and Enter answer with no, Alt+R with yes."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single") +
                    record("15/06/2024", 1, "Bins", "weekly"))
    try:
        main = editor.start()
        key(main, "Return")  # Bins, due first, is selected
        dialog = wait_window("^Edit event$")
        fill_dialog(dialog, message="Recycling bins")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        check(editor.listed() == [["2024-06-20", "7", "once", "no", "Dentist"],
                                  ["2024-06-15", "1", "weekly", "no", "Recycling bins"]],
              "after edit: %s" % editor.listed())
        key(main, "Down", "Delete")  # Dentist
        question = wait_window("^Remove event$")
        key(question, "Escape")
        wait_gone("^Remove event$")
        check(len(editor.listed()) == 2, "Escape removed: %s" % editor.listed())
        key(main, "Delete")
        question = wait_window("^Remove event$")
        key(question, "Return")  # Cancel is the default
        wait_gone("^Remove event$")
        check(len(editor.listed()) == 2, "Enter removed: %s" % editor.listed())
        key(main, "Delete")
        question = wait_window("^Remove event$")
        key(question, "alt+r")
        wait_gone("^Remove event$")
        check(editor.listed() == [["2024-06-15", "1", "weekly", "no", "Recycling bins"]],
              "after remove: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def geometry(wid):
    """x, y, width, height of a window on the screen, and whether it is
    override-redirect (the window manager neither frames nor places it)."""
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]),
            values.get("Override Redirect State") == "yes")


def visible_windows():
    return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                              capture_output=True, text=True).stdout.split())


def case_dialog_keys(args):
    """Alt+M goes to the message, plain letters never press a control, Tab
    visits the repeats once, arrows choose the kind, Enter in any field is OK.
    Typing "New message" after Alt+M once chose Monthly, set Acknowledged and
    changed the kind with its letters, and OK saved that."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single"))
    try:
        main = editor.start()
        key(main, "Return")
        dialog = wait_window("^Edit event$")
        key(dialog, "alt+m")
        type_text(dialog, "New message")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        check(editor.listed() == [["2024-06-20", "7", "once", "no", "New message"]],
              "after Alt+M: %s" % editor.listed())
        # From the date: Tab, Tab to the repeats (Once), Down, Down: Monthly;
        # Tab past More...: the warning days, typed over; Enter there is OK.
        key(main, "Return")
        dialog = wait_window("^Edit event$")
        key(dialog, "Tab", "Tab", "Down", "Down", "Tab", "Tab")
        type_text(dialog, "3")
        key(dialog, "alt+o")  # a plain "o" would not press Once: Alt does
        type_text(dialog, "weekly yearly acknowledged")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        check(editor.listed() == [["2024-06-20", "3", "once", "no", "New message"]],
              "after Tab and arrows: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def case_calendar(args):
    """F4 opens the calendar under the date field: a pop-up the window
    manager neither frames nor places; Escape closes it and keeps the date."""
    editor = Editor(args)
    try:
        main = editor.start()
        key(main, "ctrl+n")
        dialog = wait_window("^Add event$")
        dx, dy, _, _, _ = geometry(dialog)
        before = visible_windows()
        key(dialog, "F4")
        popup = wait_until("the calendar", lambda: (visible_windows() - before or {None}).pop())
        x, y, _, _, override = geometry(popup)
        check(override, "the calendar is a framed window")
        # The date field: 120, 10, 25 high in the dialog.
        check((x, y) == (dx + 120, dy + 35), "the calendar at %d,%d; the dialog at %d,%d" %
              (x, y, dx, dy))
        key(dialog, "Escape")
        wait_until("the calendar to close", lambda: popup not in visible_windows())
        check(find_window("^Add event$") is not None, "Escape closed the dialog too")
        key(dialog, "Escape")
        wait_gone("^Add event$")
        editor.quit(main)
    finally:
        editor.cleanup()


def case_undo(args):
    """Ctrl+Z takes back the last add, change or removal, through the same
    locked save: the file is as it was before the change."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single") +
                    record("15/06/2024", 1, "Bins", "weekly"))
    try:
        original = editor.raw()
        main = editor.start()
        key(main, "Delete")  # Bins, due first
        question = wait_window("^Remove event$")
        key(question, "alt+r")
        wait_gone("^Remove event$")
        check(len(editor.listed()) == 1, "not removed: %s" % editor.listed())
        key(main, "ctrl+z")
        wait_until("the removal undone", lambda: editor.raw() == original)
        key(main, "Return")
        dialog = wait_window("^Edit event$")
        fill_dialog(dialog, message="Recycling bins")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        check(editor.raw() != original, "the change was not saved")
        key(main, "ctrl+z")
        wait_until("the change undone", lambda: editor.raw() == original)
        editor.quit(main)
    finally:
        editor.cleanup()


def case_companion_change(args):
    """A change made with brimday-events while the window is open is kept: the
    window's own change goes to the record the user chose."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single"))
    try:
        main = editor.start()
        r = editor.events("add", "2024-06-16", "--warn", "1", "--once", "Added meanwhile")
        check(r.returncode == 0, "companion add failed: " + r.stderr)
        key(main, "Return")  # Dentist, still selected once the list shows the new event
        dialog = wait_window("^Edit event$")
        fill_dialog(dialog, message="Dentist at nine")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        check(editor.listed() == [["2024-06-20", "7", "once", "no", "Dentist at nine"],
                                  ["2024-06-16", "1", "once", "no", "Added meanwhile"]],
              "listed: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def case_lock_held(args):
    """While a check shows a notice it holds the lock: OK keeps the dialog open
    with its input and writes nothing; once the notice is closed, OK saves."""
    editor = Editor(args, record("14/06/2024", 0, "Team meeting", "weekly"))
    try:
        main = editor.start()
        checker = subprocess.Popen(faketime(TODAY) + [args.check], cwd=editor.folder,
                                   env=editor.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            # The notice: the check's borderless dialog (no title of its own).
            wait_until("the notice", lambda: len(subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Brimday$"],
                capture_output=True, text=True).stdout.split()) >= 2)
            notices = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brimday$"],
                                     capture_output=True, text=True).stdout.split()
            before = editor.raw()
            key(main, "ctrl+n")
            dialog = wait_window("^Add event$")
            fill_dialog(dialog, date="2024-07-01", message="Kept through the lock")
            key(dialog, "Return")
            time.sleep(3)  # the window waits two seconds for the lock
            check(find_window("^Add event$") is not None, "the dialog closed")
            check(editor.raw() == before, "the file changed while the check held it")
            for wid in notices:
                key(wid, "Return")
            checker.wait(timeout=10)
        finally:
            if checker.poll() is None:
                os.killpg(checker.pid, signal.SIGKILL)
        key(dialog, "Return")
        wait_gone("^Add event$")
        listed = editor.listed()
        check(["2024-07-01", "0", "once", "no", "Kept through the lock"] in listed,
              "listed: %s" % listed)
        # The check's own change (the weekly event moved on) is kept too.
        check(["2024-06-21", "0", "weekly", "no", "Team meeting"] in listed,
              "listed: %s" % listed)
        editor.quit(main)
    finally:
        editor.cleanup()


def case_bad_date(args):
    """A record with a bad date is listed first (in red); Edit with a good date
    repairs it, and the check then finds no problem."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single") +
                    record("31/02/2024", 3, "Broken", "single"))
    try:
        r = editor.events("check")
        check(r.returncode == 1 and "'31/02/2024' is not a valid date" in r.stdout,
              "check before: %s %s" % (r.returncode, r.stdout))
        main = editor.start()
        key(main, "Return")
        dialog = wait_window("^Edit event$")
        fill_dialog(dialog, date="2024-06-29")
        key(dialog, "Return")
        wait_gone("^Edit event$")
        r = editor.events("check")
        check(r.returncode == 0, "check after: %s" % r.stdout)
        check(["2024-06-29", "3", "once", "no", "Broken"] in editor.listed(),
              "listed: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


def case_typed_dates(args):
    """The dialog reads its date on every keystroke: under C.UTF-8, which
    writes the month first, typing 01/06/2027 (or 10-05, 3.0) once aborted
    the window at "01/0" and lost what was typed. The window stays, OK
    refuses what does not read, and a date typed month first, as the table
    shows dates, is added."""
    editor = Editor(args)
    try:
        main = editor.start()
        key(main, "ctrl+n")
        dialog = wait_window("^Add event$")
        fill_dialog(dialog, message="Dentist")
        for typed in ("20/06/2027", "10-0", "3.0", "0/1"):
            fill_dialog(dialog, date=typed)
            check(editor.process.poll() is None, "the window ended typing %r" % typed)
            key(dialog, "Return")  # refused: the dialog stays open
            check(find_window("^Add event$") is not None, "OK took %r" % typed)
        check(not os.path.exists(editor.path), "a refused date was written")
        fill_dialog(dialog, date="06/01/2027")
        key(dialog, "Return")
        wait_gone("^Add event$")
        check(editor.listed() == [["2027-06-01", "0", "once", "no", "Dentist"]],
              "listed: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()


CALENDAR = "\r\n".join([
    "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test//EN",
    "BEGIN:VEVENT", "UID:1", "DTSTAMP:20240101T000000Z", "DTSTART;VALUE=DATE:20240625",
    "SUMMARY:Summer party", "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:x",
    "TRIGGER:-P3D", "END:VALARM", "END:VEVENT",
    "BEGIN:VEVENT", "UID:2", "DTSTAMP:20240101T000000Z", "DTSTART;VALUE=DATE:20240603",
    "RRULE:FREQ=WEEKLY", "SUMMARY:Yoga", "END:VEVENT",
    "BEGIN:VEVENT", "UID:3", "DTSTAMP:20240101T000000Z", "DTSTART;VALUE=DATE:20240604",
    "RRULE:FREQ=HOURLY", "SUMMARY:Review", "END:VEVENT",
    "END:VCALENDAR", ""])


def choose_file(title, name, replace=""):
    """Types a file name into the open file chooser, which shows the folder
    the window was started in, and takes it with Enter. replace: the name
    the chooser offers, taken back first. (A name, not a whole path: the
    chooser completes folder names as a path is typed.)"""
    chooser = wait_window(title)
    if replace:
        key(chooser, "End")
        key(chooser, *["BackSpace"] * len(replace))
    type_text(chooser, name)
    key(chooser, "Return")
    wait_gone(title)


def case_import_export(args):
    """Import... reads the calendar whose path is typed into the file chooser
    and shows what it holds, a box ticked before each event it can add; the
    ticked ones are added in one save. Export... writes an .ics file."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single"))
    try:
        # FLTK's own file chooser (not GTK's, where installed), through the
        # user's FLTK options: it takes a typed path on every machine.
        home = os.path.join(editor.folder, "home")
        os.makedirs(os.path.join(home, ".fltk", "fltk.org"))
        with open(os.path.join(home, ".fltk", "fltk.org", "fltk.prefs"), "w") as f:
            f.write("; FLTK preferences file format 1.0\n; vendor: fltk.org\n"
                    "; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n")
        editor.env["HOME"] = home
        calendar = os.path.join(editor.folder, "calendar.ics")
        with open(calendar, "w", newline="") as f:
            f.write(CALENDAR)
        main = editor.start()
        key(main, "alt+i")
        choose_file("^Import calendar or address book$", "calendar.ics")
        dialog = wait_window("^Import events$")
        # Untick Yoga, the second row: its box sits at the left of the row.
        subprocess.run(["xdotool", "mousemove", "--window", dialog, "22", "67", "click", "1"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        key(dialog, "Return")
        wait_gone("^Import events$")
        check(editor.listed() == [["2024-06-20", "7", "once", "no", "Dentist"],
                                  ["2024-06-25", "3", "once", "no", "Summer party"]],
              "listed: %s" % editor.listed())

        exported = os.path.join(editor.folder, "brimday-export.ics")
        key(main, "alt+x")
        choose_file("^Export calendar$", "brimday-export.ics", replace="brimday.ics")
        wait_until("the exported calendar", lambda: os.path.exists(exported))
        with open(exported, "rb") as f:
            text = f.read()
        check(text.startswith(b"BEGIN:VCALENDAR\r\n"), "exported: %r" % text[:40])
        check(b"SUMMARY:Summer party\r\n" in text and b"SUMMARY:Dentist\r\n" in text,
              "exported: %r" % text)
        editor.quit(main)
    finally:
        editor.cleanup()


def window_pixels(wid):
    """The window's pixels now, as a function (x, y) -> (r, g, b)."""
    size = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True,
                          text=True).stdout
    width = int(re.search(r"Geometry: (\d+)x", size).group(1))
    pixels = subprocess.run(["import", "-window", wid, "-depth", "8", "rgb:-"],
                            capture_output=True, check=True).stdout

    def pixel(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])
    return pixel


def case_desktop_look(args):
    """The window looks like the GTK programs beside it: their light grey
    behind the buttons and their blue behind the selected row, not FLTK's
    grey and navy."""
    editor = Editor(args, record("20/06/2024", 7, "Dentist", "single"))
    editor.env.pop("FLTK_SCHEME", None)
    try:
        main = editor.start()
        # Between Sync... and Quit; the left of the first row's Warn cell.
        expected = [(0xF6, 0xF5, 0xF4), (0x35, 0x84, 0xE4)]
        seen = []

        def painted():
            pixel = window_pixels(main)
            seen[:] = [pixel(740, 436), pixel(311, 45)]
            return seen == expected
        try:
            wait_until("the window's colours", painted)
        except Failure:
            raise Failure("background and selected row %s, not %s" % (seen, expected))
        editor.quit(main)
    finally:
        editor.cleanup()


def case_check_now_new_account(args):
    """On a new account the Brimday folder does not exist until the first
    event: Check now makes it (mode 0700) as the launcher does at login and
    runs the check there, instead of failing to run it."""
    editor = Editor(args)
    home = os.path.join(editor.folder, "home")
    os.mkdir(home)
    editor.env["HOME"] = home
    editor.env.pop("XDG_DATA_HOME", None)
    folder = os.path.join(home, ".local", "share", "brimday")
    try:
        main = editor.start(data_dir=True)
        check(not os.path.exists(folder), "the window made the folder before Check now")
        key(main, "alt+c")
        wait_until("the Brimday folder", lambda: os.path.isdir(folder))
        mode = os.stat(folder).st_mode & 0o777
        check(mode == 0o700, "folder mode %o" % mode)
        check(not os.path.exists(os.path.join(folder, "Events.Dat")), "the check made a file")
        editor.quit(main)
        check("could not" not in editor.process.stderr.read(), "the check did not run")
    finally:
        editor.cleanup()


def case_notices_in_front(args):
    """Under a window manager, the notices of a check the window started
    belong to the window: they stay in front of it when the user goes back to
    it, and an add tried meanwhile (the check holds the file) brings them to
    the front from behind another program's window instead of opening a
    dialog whose save would wait in vain."""
    editor = Editor(args, record("14/06/2024", 0, "Team meeting", "weekly"))
    programs = Programs()
    try:
        main = editor.start()
        programs.start_window_manager(main)
        key(main, "alt+c")

        def notice():
            for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                       "^Brimday$"], capture_output=True,
                                      text=True).stdout.split():
                if size_of(wid) == (263, 151):
                    return wid
            return None
        shown = wait_until("the notice", notice)
        check(owner_of(shown) == main, "the notice belongs to %s, not %s" %
              (owner_of(shown), main))
        # Back to the window, as with a click on it or its task-bar button.
        subprocess.run(["xdotool", "windowactivate", main], capture_output=True)
        subprocess.run(["xdotool", "windowraise", main], capture_output=True)
        time.sleep(0.5)
        stacking = root_windows("_NET_CLIENT_LIST_STACKING")
        check(main in stacking and shown in stacking and
              stacking.index(shown) > stacking.index(main),
              "the window came in front of its notice: %s" % stacking)
        # Another program's window over the notice; then Ctrl+N in the window.
        programs.start(["xlogo", "-geometry", "500x400+262+184"])
        wait_until("the other window", lambda: root_windows("_NET_CLIENT_LIST_STACKING")[-1]
                   not in (main, shown))
        key(main, "ctrl+n")
        wait_until("the notice in front", lambda: root_windows("_NET_CLIENT_LIST_STACKING")[-1]
                   == shown and root_windows("_NET_ACTIVE_WINDOW") == [shown])
        time.sleep(0.5)
        check(find_window("^Add event$") is None, "a dialog opened while the check ran")
        key(shown, "Return")
        wait_until("the check to end", lambda: notice() is None)
        # Once the check has saved, ended and let the file go, Ctrl+N opens the
        # dialog. Its process may still be saving when the notice has gone, so
        # the key is pressed again until the window has seen it end.
        def dialog_after_ctrl_n():
            key(main, "ctrl+n")
            try:
                return wait_window("^Add event$", timeout=1)
            except Failure:
                return None
        dialog = wait_until("the dialog once the check has ended", dialog_after_ctrl_n, timeout=20)
        key(dialog, "Escape")
        wait_gone("^Add event$")
        check(editor.listed() == [["2024-06-21", "0", "weekly", "no", "Team meeting"]],
              "listed: %s" % editor.listed())
        editor.quit(main)
    finally:
        editor.cleanup()
        programs.end()


def case_no_display(args):
    """Without a display: one line on stderr, exit status 1."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    r = subprocess.run([args.editor], capture_output=True, text=True, env=env, timeout=10)
    check(r.returncode == 1, "exit status %d" % r.returncode)
    check(r.stderr == "brimday-editor: cannot open display: DISPLAY is not set\n",
          "stderr: %r" % r.stderr)


def case_unwritable_output(args):
    """--help and --version into a full disk: exit status 1 and one line on
    stderr, the same for every program."""
    for program, name in [(args.editor, "brimday-editor"), (args.events, "brimday-events"),
                          (args.check, "brimday")]:
        for option in ["--help", "--version"]:
            with open("/dev/full", "w") as full:
                r = subprocess.run([program, option], stdout=full, stderr=subprocess.PIPE,
                                   text=True, timeout=10)
            check(r.returncode == 1, "%s %s: exit status %d" % (name, option, r.returncode))
            check(r.stderr == name + ": cannot write to standard output\n",
                  "%s %s: stderr %r" % (name, option, r.stderr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--editor", required=True)
    parser.add_argument("--events", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--sample", required=True)
    args = parser.parse_args()
    try:
        globals()["case_" + args.case](args)
    except Failure as e:
        print("FAIL:", e, file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

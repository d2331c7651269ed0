#!/usr/bin/env python3
"""Takes the README's pictures of the event window and its dialog: the real
brimday-editor on a sample file, on the X display in $DISPLAY, today pinned
to 14 June 2024 and dates in the en_GB form. Run it on a private display:

    tests/with-xvfb.sh python3 scripts/editor-screenshots.py \\
        --build build/dev --out docs/screenshots

Writes OUT/editor.png (the window) and OUT/editor-dialog.png (Add event,
filled in). --extra also writes the calendar pop-up, the removal question
and the window at its smallest size, as OUT/editor-*.png; --wm runs openbox
for them, as a desktop would. --changes NAME writes instead the window with
three rows selected (Down, then Shift+Down twice) as
OUT/editor-multi-select-NAME.png and the window just after Add as
OUT/editor-new-row-NAME.png, for a change's before and after; --import
NAME the import's preview of a small calendar as
OUT/editor-import-font-NAME.png.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "common"))
from e2e_common import record  # noqa: E402

TODAY = "2024-06-14 10:00:00"

SAMPLE = (record("31/02/2024", 3, "Broken", "single") +
          record("14/06/2024", 2, "Team meeting", "weekly") +
          record("20/06/2024", 7, "Dentist at nine", "single") +
          record("01/07/2024", 3, "Pay the rent", "monthly") +
          record("02/03/2025", 14, "Anna's birthday", "yearly", ack="Yes") +
          record("28/06/2024", 5,
                 "Call the plumber about the leaking kitchen tap before the weekend", "single"))


# A calendar whose rows differ in width: a dropped time, a skip, a birthday,
# none of them in the sample file.
CALENDAR = """BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Brimday screenshots//EN
BEGIN:VEVENT
UID:optician@example.org
DTSTART:20240624T101500
SUMMARY:Optician, bring the old glasses
END:VEVENT
BEGIN:VEVENT
UID:plants@example.org
DTSTART;VALUE=DATE:20240705
RRULE:FREQ=MONTHLY
SUMMARY:Water the plants
BEGIN:VALARM
ACTION:DISPLAY
TRIGGER:-P3D
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:ben@example.org
DTSTART;VALUE=DATE:20240911
RRULE:FREQ=YEARLY
SUMMARY:Ben's birthday
END:VEVENT
BEGIN:VEVENT
UID:gym@example.org
DTSTART;VALUE=DATE:20240617
RRULE:FREQ=WEEKLY;INTERVAL=2
SUMMARY:Gym with Will
END:VEVENT
BEGIN:VEVENT
UID:club@example.org
DTSTART;VALUE=DATE:20240619
RRULE:FREQ=WEEKLY
SUMMARY:Book club
END:VEVENT
END:VCALENDAR
""".replace("\n", "\r\n")


def run(*command, **kwargs):
    return subprocess.run(list(command), check=True, **kwargs)


def find(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def wait(name):
    end = time.monotonic() + 10
    while time.monotonic() < end:
        wid = find(name)
        if wid:
            time.sleep(0.5)  # drawn
            return wid
        time.sleep(0.05)
    raise SystemExit("no window named " + name)


def key(wid, *keys):
    # A key that closes its window leaves xdotool without one: not a fault.
    subprocess.run(["xdotool", "key", "--window", wid] + list(keys))
    time.sleep(0.3)
    time.sleep(0.3)


def type_text(wid, text):
    run("xdotool", "type", "--window", wid, text)
    time.sleep(0.3)


def shoot(wid, path):
    xwd = run("xwd", "-id", wid, "-silent", capture_output=True).stdout
    run("convert", "xwd:-", path, input=xwd)
    print(path)


def shoot_screen(path, geometry):
    xwd = run("xwd", "-root", "-silent", capture_output=True).stdout
    run("convert", "xwd:-", "-crop", geometry, "+repage", path, input=xwd)
    print(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--extra", action="store_true")
    parser.add_argument("--wm", action="store_true", help="run openbox, as on a desktop")
    parser.add_argument("--changes", metavar="NAME",
                        help="the multi-selection and the new row, named NAME")
    parser.add_argument("--import", dest="import_name", metavar="NAME",
                        help="the import's preview, named NAME")
    args = parser.parse_args()
    wm = None
    if args.wm:
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    folder = tempfile.mkdtemp(prefix="brimday-screenshots.")
    path = os.path.join(folder, "Events.Dat")
    env = dict(os.environ, LC_ALL="en_GB.UTF-8", TZ="UTC", NO_FAKE_STAT="1")
    run(os.path.join(args.build, "tools", "brimday-sample-events"), "write", path,
        input="\n".join(SAMPLE) + "\n", text=True, env=env)
    editors = []

    def start():
        """A fresh window on the sample file; returns its id."""
        editors.append(subprocess.Popen(
            ["faketime", TODAY, os.path.join(args.build, "editor", "brimday-editor"), "--file",
             path], env=env, start_new_session=True))
        return wait("^Brimday ")

    def stop():
        editor = editors.pop()
        os.killpg(editor.pid, signal.SIGKILL)
        editor.wait()

    try:
        if args.import_name:
            # A home of its own: the chooser completes no name from files
            # used before.
            env["HOME"] = folder
            calendar = os.path.join(folder, "calendar.ics")
            with open(calendar, "w", newline="") as f:
                f.write(CALENDAR)
            main_window = start()
            preview = None
            # GTK's chooser: typed on the focused window. "/" opens its
            # location, and keys typed while it opens, or while it
            # completes a name, may be lost: tried again until it reads.
            for _ in range(5):
                key(main_window, "alt+i")
                chooser = wait("^Import calendar or address book$")
                subprocess.run(["xdotool", "windowfocus", "--sync", chooser])
                time.sleep(0.5)
                run("xdotool", "type", "/")
                time.sleep(1)
                run("xdotool", "key", "ctrl+a")
                run("xdotool", "type", "--delay", "80", calendar)
                time.sleep(1)
                run("xdotool", "key", "Return")
                end = time.monotonic() + 5
                while preview is None and time.monotonic() < end:
                    preview = find("^Import events$")
                    time.sleep(0.1)
                if preview:
                    break
                if find("^Import calendar or address book$"):
                    run("xdotool", "key", "Return", "Escape")  # its error, then itself
                    time.sleep(1)
            if preview is None:
                raise SystemExit("the import's preview did not open")
            time.sleep(0.5)  # drawn
            shoot(preview, os.path.join(args.out, "editor-import-font-%s.png" % args.import_name))
            return
        if args.changes:
            main_window = start()
            key(main_window, "Down", "shift+Down", "shift+Down")
            shoot(main_window,
                  os.path.join(args.out, "editor-multi-select-%s.png" % args.changes))
            stop()
            main_window = start()
            key(main_window, "Down")  # Team meeting, before the new one
            key(main_window, "ctrl+n")
            dialog = wait("^Add event$")
            key(dialog, "ctrl+a")
            type_text(dialog, "2024-06-30")
            key(dialog, "alt+m")
            type_text(dialog, "Book the summer holiday")
            key(dialog, "Return")
            time.sleep(1)
            shoot(main_window, os.path.join(args.out, "editor-new-row-%s.png" % args.changes))
            return
        main_window = start()
        key(main_window, "Down")  # Team meeting
        shoot(main_window, os.path.join(args.out, "editor.png"))
        key(main_window, "ctrl+n")
        dialog = wait("^Add event$")
        key(dialog, "ctrl+a")
        type_text(dialog, "2024-06-10")
        key(dialog, "alt+w")
        key(dialog, "alt+m")
        type_text(dialog, "Put the bins out")
        shoot(dialog, os.path.join(args.out, "editor-dialog.png"))
        if args.extra:
            key(dialog, "alt+d")
            key(dialog, "F4")
            time.sleep(0.5)
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", dialog],
                                      capture_output=True, text=True).stdout
            values = dict(line.split("=") for line in geometry.split())
            x, y = int(values["X"]), int(values["Y"])
            shoot_screen(os.path.join(args.out, "editor-calendar.png"),
                         "%dx%d+%d+%d" % (600, 400, max(0, x - 10), max(0, y - 10)))
            # A fresh window: under a window manager a key xdotool sends to a
            # window that closes on it reaches the window below as well.
            stop()
            main_window = start()
            key(main_window, "Down", "Delete")
            wait("^Remove event$")
            shoot_screen(os.path.join(args.out, "editor-remove.png"), "1024x768+0+0")
            stop()
            main_window = start()
            run("xdotool", "windowsize", main_window, "712", "240")  # the smallest it allows
            key(main_window, "Down", "Down", "Down")  # the long message
            time.sleep(1)
            shoot(main_window, os.path.join(args.out, "editor-small.png"))
    finally:
        while editors:
            stop()
        if wm:
            wm.terminate()
            wm.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of the real brimday program on the X display in $DISPLAY
(tests/with-xvfb.sh gives each test its own 1024x768 Xvfb, no window manager).

Today's date is set with faketime (its running form, so FLTK's timers run) and
NO_FAKE_STAT=1; keys are sent with `xdotool key --window`; screenshots come
from `xwd -root`. Event files are written and read with brimday-sample-events.

Usage: e2e_test.py CASE --program BRIMDAY --events SAMPLE_EVENTS [--shots DIR]
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from e2e_common import SEPARATOR, Failure, check, faketime, record  # noqa: E402

NAVY = (0, 0, 128)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
YELLOW = (255, 255, 0)
TEAL = (0, 128, 128)
SPLASH = (169, 105)
DIALOG = (263, 151)


class Run:
    """One start of the program in a fresh folder."""

    def __init__(self, args, lines, today="2024-06-14 10:00:00"):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="brimday-e2e.")
        self.path = os.path.join(self.folder, "Events.Dat")
        self.env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", NO_FAKE_STAT="1")
        if lines is not None:
            subprocess.run([args.events, "write", self.path], input="\n".join(lines) + "\n",
                           text=True, check=True, env=self.env, cwd=self.folder)
        self.today = today
        self.process = None
        self.started = None

    def start(self, program=None):
        command = [program or self.args.program]
        if self.today:
            command = faketime(self.today) + command
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, cwd=self.folder, env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait(self, timeout=15):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise Failure("the program did not end within %d s" % timeout)
        return self.process.returncode, time.monotonic() - self.started, err

    def lines(self):
        result = subprocess.run([self.args.events, "read", self.path], capture_output=True,
                                text=True, check=True, env=self.env)
        return result.stdout.splitlines()

    def raw(self):
        with open(self.path, "rb") as f:
            return f.read()

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)


def windows():
    """Visible top-level windows named Brimday: {id: (x, y, w, h)}."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Brimday$"],
                           capture_output=True, text=True).stdout.split()
    result = {}
    for wid in found:
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        if len(values) == 4 and "Map State: IsViewable" in info:
            result[wid] = (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                           values["Width"], values["Height"])
    return result


def wait_for_window(size=None, other=False, timeout=10):
    """The id and geometry of the first window of that size (or, with other,
    of neither the splash's nor the dialog's size); a size of height None
    stands for any height."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for wid, geometry in windows().items():
            if other and geometry[2:] not in (SPLASH, DIALOG):
                return wid, geometry
            if size and geometry[2] == size[0] and size[1] in (None, geometry[3]):
                return wid, geometry
        time.sleep(0.02)
    raise Failure("no window of size %s appeared" % (size or "other",))


def screenshot(save_as=None):
    """The screen as a function (x, y) -> (r, g, b)."""
    xwd = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
    if save_as:
        subprocess.run(["convert", "xwd:-", save_as], input=xwd, check=True)
    pixels = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd,
                            capture_output=True, check=True).stdout
    root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    width = int(next(l for l in root.splitlines() if l.strip().startswith("Width:")).split(":")[1])

    def pixel(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])
    return pixel


def key(wid, *keys):
    # xdotool reports failure when the window goes away after the last key
    # (the program has ended): the outcome is checked by the caller instead.
    subprocess.run(["xdotool", "key", "--window", wid] + list(keys),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- the cases ------------------------------------------------------------------

def case_nothing_due(args):
    """Nothing due: the splash stays until its timer, then the program ends and
    the file has been written back."""
    run = Run(args, record("14/07/2024", 3, "Far away", "single"))
    try:
        before = os.stat(run.path).st_ino
        content = run.lines()
        run.start()
        wait_for_window(SPLASH)
        time.sleep(1.0)
        check(run.process.poll() is None, "the program ended before its timer")
        code, elapsed, err = run.wait()
        print("ended %.2f s after start" % elapsed)
        check(code == 0, "exit status %d: %s" % (code, err))
        check(os.stat(run.path).st_ino != before, "the file was not written back")
        check(run.lines() == content, "the file changed: %s" % run.lines())
    finally:
        run.cleanup()


def case_weekly_due_today(args):
    """A weekly event due today: its notice shows with Acknowledge disabled, the
    program ends right after OK, and the file holds the next date."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly") +
              record("14/07/2024", 3, "Far away", "single"))
    try:
        run.start()
        wid, geometry = wait_for_window(DIALOG)
        time.sleep(0.3)
        pixel = screenshot(os.path.join(args.shots, "notice.png") if args.shots else None)
        x, y = geometry[:2]
        check((x, y) == ((1024 - 263) // 2, (768 - 151) // 2), "dialog at %s" % (geometry,))
        check(pixel(x + 5, y + 60) == NAVY, "dialog panel not navy")
        check(pixel(x, y) == WHITE and pixel(x + 262, y + 150) == GREY, "dialog bevel")
        check(pixel(x + 2, y + 2) == GREY and pixel(x + 260, y + 32) == WHITE, "heading frame")
        yellow = sum(pixel(x + i, y + j) == YELLOW for i in range(44, 196) for j in range(8, 28))
        check(yellow > 100, "no yellow heading (%d pixels)" % yellow)
        key(wid, "Tab", "Return")  # Tab skips the disabled Acknowledge: OK again
        code, elapsed, err = run.wait()
        check(code == 0, "exit status %d: %s" % (code, err))
        lines = run.lines()
        check(lines[1] == "21/06/2024" and lines[8] == "No", "weekly record: %s" % lines[:9])
        check(lines[9:] == record("14/07/2024", 3, "Far away", "single"), "other record changed")
    finally:
        run.cleanup()


def case_long_message(args):
    """A message longer than the notice is wide: the notice grows downward
    from its usual place, just enough to show it whole, buttons at the bottom."""
    message = ("Call the plumber about the leaking kitchen tap before Friday; the number is "
               "on the fridge, and ask whether the bathroom radiator can be looked at too")
    run = Run(args, record("14/06/2024", 2, message, "weekly"))
    try:
        run.start()
        wid, geometry = wait_for_window((DIALOG[0], None))
        time.sleep(0.3)
        x, y, _, height = geometry
        shot = os.path.join(args.shots, "notice-long.png") if args.shots else None
        pixel = screenshot(shot)
        if shot:  # the notice with a margin of 10 pixels, as notice.png
            subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (
                DIALOG[0] + 20, height + 20, x - 10, y - 10), "+repage", shot], check=True)
        check((x, y) == ((1024 - 263) // 2, (768 - 151) // 2), "dialog at %s" % (geometry,))
        check(151 < height < 768 - y, "dialog of %s" % (geometry,))
        check(pixel(x + 262, y + height - 1) == GREY, "dialog bevel")
        check(pixel(x + 39, y + height - 35 + 20) == (192, 192, 192), "no button at the bottom")
        white_rows = [j for j in range(40, height - 35)
                      if any(pixel(x + i, y + j) == WHITE for i in range(8, 253))]
        check(white_rows and white_rows[-1] > 40 + 73, "no text below the first lines")
        key(wid, "Return")
        code, _, err = run.wait()
        check(code == 0, "exit status %d: %s" % (code, err))
    finally:
        run.cleanup()


def case_acknowledge_one_off(args):
    """Acknowledge on a one-off event in its warning window writes "Yes"."""
    run = Run(args, record("17/06/2024", 7, "Dentist", "single"))
    try:
        run.start()
        wid, _ = wait_for_window(DIALOG)
        time.sleep(0.2)
        key(wid, "Tab", "Return")
        code, _, err = run.wait()
        check(code == 0, "exit status %d: %s" % (code, err))
        check(run.lines() == record("17/06/2024", 7, "Dentist", "single", "Yes"),
              "file: %s" % run.lines())
    finally:
        run.cleanup()


def case_bad_date(args):
    """A bad date: the error box shows, the file stays byte for byte, and the
    program ends once the box is dismissed."""
    run = Run(args, record("14/07/2024", 3, "Far away", "single") +
              record("31/02/2024", 3, "Broken", "single"))
    try:
        before = run.raw()
        run.start()
        wid, geometry = wait_for_window(other=True)
        print("error box at %s" % (geometry,))
        time.sleep(2.5)  # the splash's timer fires while the box is open
        check(run.process.poll() is None, "the program ended with the error box open")
        key(wid, "Return")
        code, _, err = run.wait()
        check(code == 1, "exit status %d: %s" % (code, err))
        check(run.raw() == before, "the file changed")
    finally:
        run.cleanup()


def answer(run, wid):
    """Presses Return in wid until the program ends (a window mapped but not
    yet drawn, on a busy machine, lets the first press pass); its exit status
    and standard error."""
    for _ in range(10):
        time.sleep(0.3)
        key(wid, "Return")
        try:
            run.process.wait(timeout=1.5)
            break
        except subprocess.TimeoutExpired:
            continue
    code, _, err = run.wait()
    return code, err


def case_language_switch(args):
    """Events added under en_US or en_GB, the check run under de_DE: the error
    box shows and standard error names the separators and the command that
    mends them; once `brimday-events check --fix-dates` has run, the next
    check shows the reminder."""
    for written in ("en_US.UTF-8", "en_GB.UTF-8"):
        run = Run(args, None)
        try:
            run.env.update(LC_ALL=written, LANG=written,
                           XDG_CONFIG_HOME=os.path.join(run.folder, ".config"),
                           XDG_DATA_HOME=os.path.join(run.folder, ".data"))
            companion = faketime(run.today) + [args.companion, "--file", run.path]
            subprocess.run(companion + ["add", "2024-06-16", "--warn", "5", "--once", "Dentist"],
                           check=True, env=run.env, cwd=run.folder, capture_output=True)
            before = run.raw()
            check(run.lines()[1] == "16/06/2024", "%s wrote %s" % (written, run.lines()[1]))

            run.env.update(LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
            run.start()
            wid, _ = wait_for_window(other=True)
            print("error box shown under de_DE for %s" % written)
            code, err = answer(run, wid)
            check(code == 1, "%s: exit status %d: %s" % (written, code, err))
            check(err == "brimday: '16/06/2024' is not a valid date: the dates were written with "
                  "'/', read with '.'; 'brimday-events check --fix-dates' rewrites them in your "
                  "language's form\n", "%s: standard error %r" % (written, err))
            check(run.raw() == before, "the check changed the file")

            fixed = subprocess.run(companion + ["check", "--fix-dates"], env=run.env,
                                   cwd=run.folder, capture_output=True, text=True)
            check(fixed.returncode == 0, "check --fix-dates: %s" % fixed.stderr)
            check(run.lines()[1] == "16.06.2024", "rewritten as %s" % run.lines()[1])

            # The check runs whole now. (That it reminds is the window
            # tests' to show, in process: here a notice that came and went
            # before it was seen, on a busy machine, is no fault.)
            run.start()
            try:
                wid, _ = wait_for_window(DIALOG, timeout=20)
                print("notice shown after the rewrite")
                code, err = answer(run, wid)
            except Failure:
                if run.process.poll() is None:
                    raise Failure("%s: no notice after the rewrite; windows %s" %
                                  (written, windows()))
                code, _, err = run.wait()
            check(code == 0, "%s: after the rewrite, exit status %d: %s" % (written, code, err))
            check(err == "", "%s: after the rewrite, standard error %r" % (written, err))
        finally:
            run.cleanup()


HUGE = 10 << 20  # bytes: far past the X server's limit for one text request


def case_huge_message(args):
    """A message line of 10 MB: the notice shows as tall as the screen, the
    program ends after OK, and the file keeps every byte of the line."""
    message = "W" * HUGE
    run = Run(args, record("14/06/2024", 2, message, "weekly"))
    try:
        run.start()
        wid, geometry = wait_for_window((DIALOG[0], None), timeout=30)
        check(geometry[1] == 0 and geometry[3] == 768, "dialog of %s" % (geometry,))
        time.sleep(0.5)
        key(wid, "Return")
        code, _, err = run.wait(timeout=30)
        check(code == 0, "exit status %d: %s" % (code, err[:300]))
        lines = run.lines()
        check(lines[1] == "21/06/2024", "due date %s" % lines[1])
        check(lines[3] == message, "the message line changed (%d bytes)" % len(lines[3]))
    finally:
        run.cleanup()


def case_huge_bad_date(args):
    """A bad date line of 10 MB: the error box quotes its start and fits the
    screen, and the file stays byte for byte."""
    run = Run(args, record("7" * HUGE, 3, "Broken", "single"))
    try:
        before = run.raw()
        run.start()
        wid, geometry = wait_for_window(other=True, timeout=30)
        print("error box at %s" % (geometry,))
        check(geometry[2] <= 1024 and geometry[3] <= 768, "error box of %s" % (geometry,))
        key(wid, "Return")
        code, _, err = run.wait(timeout=30)
        check(code == 1, "exit status %d: %s" % (code, err[:300]))
        check(run.raw() == before, "the file changed")
    finally:
        run.cleanup()


def run_with_lock_held(run, program=None):
    """Starts the program (or program, such as the launcher) while this test
    holds the file's lock; (exit status, stderr, windows other than the splash
    seen while it ran)."""
    with open(run.path, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        run.start(program)
        others = []
        while run.process.poll() is None and time.monotonic() - run.started < 15:
            others += [g for g in windows().values() if g[2:] != SPLASH]
            time.sleep(0.05)
        code, _, err = run.wait()
    return code, err, others


def case_lock_held(args):
    """Another run holds the file's lock throughout: after its wait the program
    ends with status 3 and one line on stderr, shows no error box and leaves
    the file as it was."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly"))
    try:
        before = run.raw()
        code, err, others = run_with_lock_held(run)
        check(code == 3, "exit status %d: %s" % (code, err))
        check(err.count("\n") == 1 and err.startswith("brimday: Cannot open file Events.Dat"),
              "stderr: %r" % err)
        check(not others, "windows besides the splash: %s" % others)
        check(run.raw() == before, "the file changed")
    finally:
        run.cleanup()


def case_launcher_lock_held(args):
    """The daily check's start, brimday-launch, while a check started at login
    holds the lock and shows its notices: it ends with status 3, which the
    service counts as success, with no notice and no error box, and the file
    is not touched."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly"))
    try:
        # The launcher beside the program, and a Brimday folder that is this
        # run's folder.
        bin_dir = os.path.join(run.folder, "bin")
        os.makedirs(bin_dir)
        shutil.copy(args.launcher, bin_dir)
        os.symlink(os.path.abspath(args.program), os.path.join(bin_dir, "brimday"))
        os.makedirs(os.path.join(run.folder, "data"))
        os.symlink(run.folder, os.path.join(run.folder, "data/brimday"))
        run.env["XDG_DATA_HOME"] = os.path.join(run.folder, "data")
        before, content = os.stat(run.path), run.raw()
        code, err, others = run_with_lock_held(run, os.path.join(bin_dir, "brimday-launch"))
        check(code == 3, "exit status %d: %s" % (code, err))
        check(not others, "windows besides the splash: %s" % others)
        after = os.stat(run.path)
        check(run.raw() == content and (after.st_ino, after.st_mtime_ns) ==
              (before.st_ino, before.st_mtime_ns), "the file was written")
    finally:
        run.cleanup()


def case_lock_released(args):
    """A lock let go within two seconds (a companion saving): the check waits
    for it and runs."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly"))
    try:
        with open(run.path, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            run.start()
            time.sleep(0.7)
        wid, _ = wait_for_window(DIALOG)
        time.sleep(0.3)
        key(wid, "Return")
        code, _, err = run.wait()
        check(code == 0, "exit status %d: %s" % (code, err))
        check(run.lines()[1] == "21/06/2024", "file: %s" % run.lines()[:2])
    finally:
        run.cleanup()


def case_missing_file(args):
    """No event file: the program ends at once and creates nothing."""
    run = Run(args, None)
    try:
        run.start()
        code, elapsed, err = run.wait()
        print("ended %.2f s after start" % elapsed)
        check(code == 0, "exit status %d: %s" % (code, err))
        check(os.listdir(run.folder) == [], "files created: %s" % os.listdir(run.folder))
    finally:
        run.cleanup()


def case_reactivation(args):
    """Focusing the splash again does not run the check a second time: the file
    is written once."""
    run = Run(args, record("14/07/2024", 3, "Far away", "single"))
    try:
        run.start()
        wid, _ = wait_for_window(SPLASH)
        time.sleep(0.5)
        after_check = os.stat(run.path).st_ino
        for _ in range(3):
            subprocess.run(["xdotool", "windowfocus", wid], check=True)
            time.sleep(0.2)
        code, _, err = run.wait()
        check(code == 0, "exit status %d: %s" % (code, err))
        check(os.stat(run.path).st_ino == after_check, "the file was written again")
    finally:
        run.cleanup()


def case_splash_pixels(args):
    """The splash's place and look."""
    run = Run(args, record("14/07/2024", 3, "Far away", "single"))
    try:
        run.start()
        _, geometry = wait_for_window(SPLASH)
        time.sleep(0.3)
        pixel = screenshot(os.path.join(args.shots, "splash.png") if args.shots else None)
        x, y = geometry[:2]
        check((x, y) == (428, 100), "splash at %s" % (geometry,))
        expected = {
            (0, 0): WHITE, (1, 1): WHITE, (168, 104): GREY, (167, 103): GREY,  # raised outer
            (2, 2): GREY, (3, 3): GREY, (166, 102): WHITE, (165, 101): WHITE,  # lowered inner
            (150, 50): NAVY, (85, 27): YELLOW, (91, 20): TEAL,
        }
        for (px, py), colour in expected.items():
            check(pixel(x + px, y + py) == colour,
                  "splash pixel %d,%d is %s" % (px, py, pixel(x + px, y + py)))
        grey = sum(pixel(x + i, y + j) == GREY for i in range(16, 80) for j in range(8, 40))
        white = [(i, j) for i in range(16, 80) for j in range(8, 40) if pixel(x + i, y + j) == WHITE]
        check(grey > 100 and 5 < len(white) < grey // 2, "logo letters: %d grey, %d white"
              % (grey, len(white)))
        check(all(pixel(x + i + 1, y + j + 1) != WHITE for i, j in white),
              "white logo pixels not at the letters' top left edge")
        # The last line, "Problems: see man brimday", whole inside the inner
        # bevel: its ink spans columns 16 to 151 (another text moves the end).
        ink = [i for i in range(4, 165) for j in range(84, 99) if pixel(x + i, y + j) != NAVY]
        check(ink and (min(ink), max(ink)) == (16, 151),
              "last line's ink from %s to %s" % (min(ink, default=None), max(ink, default=None)))
        run.wait()
    finally:
        run.cleanup()


def case_no_display(args):
    """No display: one line on standard error, exit status 1, file untouched."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly"))
    try:
        before = run.raw()
        run.env["DISPLAY"] = ":4242"
        run.start()
        code, _, err = run.wait()
        check(code == 1, "exit status %d" % code)
        check(len(err.splitlines()) == 1 and "display" in err, "stderr: %r" % err)
        check(run.raw() == before, "the file changed")
    finally:
        run.cleanup()


def case_arguments(args):
    """--help, -h and --version answer and end; anything else is a usage error.
    None of them runs a check: a one-off event due today stays in the file."""
    run = Run(args, record("14/06/2024", 0, "Dentist", "single"))
    try:
        before = run.raw()
        for argv, status, out_has, err_has in [
                (["--help"], 0, "brimday-events", ""),
                (["-h"], 0, "brimday-events(1)", ""),
                (["--version"], 0, "brimday ", ""),
                (["--minimized"], 2, "", "unexpected argument '--minimized'"),
                (["--help", "extra"], 2, "", "unexpected argument 'extra'"),
                (["Events.Dat"], 2, "", "brimday takes no arguments")]:
            result = subprocess.run(faketime(run.today) + [args.program] + argv, cwd=run.folder,
                                    env=run.env, capture_output=True, text=True, timeout=15)
            check(result.returncode == status,
                  "%s: exit status %d: %s" % (argv, result.returncode, result.stderr))
            check(out_has in result.stdout, "%s: stdout %r" % (argv, result.stdout))
            check(err_has in result.stderr, "%s: stderr %r" % (argv, result.stderr))
            check(bool(result.stdout) == (status == 0), "%s: stdout %r" % (argv, result.stdout))
            check(run.raw() == before, "%s: the file changed" % argv)
        help_text = subprocess.run([args.program, "--help"], capture_output=True,
                                   text=True).stdout
        check(max(len(line) for line in help_text.splitlines()) <= 80, "help wider than 80")
    finally:
        run.cleanup()


def launched_series(args, added_on, checked_on):
    """A series of every other Friday from 8 January 2027 added with the
    companion on added_on, then the check started through brimday-launch on
    checked_on (the login's and the desktop's start): (the run, the
    companion's command, the notices the companion's due foresaw, how many
    notices the check showed, the launcher's exit status and stderr)."""
    run = Run(args, None, today=checked_on)
    bin_dir = os.path.join(run.folder, "bin")
    os.makedirs(bin_dir)
    shutil.copy(args.launcher, bin_dir)
    os.symlink(os.path.abspath(args.program), os.path.join(bin_dir, "brimday"))
    os.symlink(os.path.abspath(args.companion), os.path.join(bin_dir, "brimday-events"))
    os.makedirs(os.path.join(run.folder, "data"))
    os.symlink(run.folder, os.path.join(run.folder, "data/brimday"))
    run.env["XDG_DATA_HOME"] = os.path.join(run.folder, "data")
    companion = [args.companion, "--file", run.path]
    added = subprocess.run(faketime(added_on) + companion +
                           ["add", "2027-01-08", "--every", "2 weeks", "Bins"],
                           env=run.env, cwd=run.folder, capture_output=True, text=True)
    check(added.returncode == 0, "add: %s" % added.stderr)
    # C.UTF-8 writes the short form 01/08/27.
    check(added.stdout == "added event 1: every 2 weeks, Friday 01/08/27\n",
          "add said %r" % added.stdout)
    due = subprocess.run(faketime(checked_on) + companion + ["due"], env=run.env,
                         cwd=run.folder, capture_output=True, text=True, check=True).stdout
    run.start(os.path.join(bin_dir, "brimday-launch"))
    shown = 0
    end = time.monotonic() + 20
    while run.process.poll() is None and time.monotonic() < end and shown < 5:
        dialogs = [wid for wid, g in windows().items() if g[2:] == DIALOG]
        if not dialogs:
            time.sleep(0.05)
            continue
        shown += 1
        time.sleep(0.3)
        key(dialogs[0], "Return")
        # Until it is gone: the next one, if any, is another notice.
        while run.process.poll() is None and dialogs[0] in windows():
            time.sleep(0.05)
    code, _, err = run.wait(timeout=30)
    return run, companion, due, shown, code, err


def case_series_after_three_weeks_off(args):
    """A computer off for three weeks: the series' record of 8 January shows
    once, as EXPIRED, as the check says of any missed one-off, and after the
    launcher's run the record is its next day after today (5 February), not
    one of the days missed."""
    run, companion, due, shown, code, err = launched_series(
        args, "2027-01-05 10:00:00", "2027-01-29 10:00:00")
    try:
        check(due.count("--- notice") == 1 and "EXPIRED" in due, "due foresaw %r" % due)
        check(code == 0, "exit status %d: %s" % (code, err))
        check(shown == 1, "%d notices shown" % shown)
        check(run.lines() == record("05/02/2027", 0, "Bins", "single"), "file: %s" % run.lines())
        with open(run.path + ".ics") as f:
            check('X-DUE=20270205;X-WARN-DAYS=0:"Bins"' in f.read(), "sidecar not moved on")
    finally:
        run.cleanup()


def case_series_on_its_day(args):
    """A biweekly series added with the companion, the check run on its day
    through the launcher: its notice shows, and the record moves on to two
    weeks later; list says the rule."""
    run, companion, due, shown, code, err = launched_series(
        args, "2027-01-05 10:00:00", "2027-01-08 10:00:00")
    try:
        check("Due Today" in due, "due foresaw %r" % due)
        check(code == 0, "exit status %d: %s" % (code, err))
        check(shown == 1, "%d notices shown" % shown)
        check(run.lines() == record("22/01/2027", 0, "Bins", "single"), "file: %s" % run.lines())
        listed = subprocess.run(faketime(run.today) + companion + ["list", "--plain"],
                                env=run.env, cwd=run.folder, capture_output=True, text=True)
        check(listed.stdout == "1\t2027-01-22\t0\tevery 2 weeks\tno\tBins\n",
              "list --plain: %r" % listed.stdout)
    finally:
        run.cleanup()


def case_series_step_fails(args):
    """A sidecar the step cannot read: the launcher says so on standard error,
    before and after the check, and the check runs all the same."""
    run = Run(args, record("14/06/2024", 2, "Team meeting", "weekly"))
    try:
        bin_dir = os.path.join(run.folder, "bin")
        os.makedirs(bin_dir)
        shutil.copy(args.launcher, bin_dir)
        os.symlink(os.path.abspath(args.program), os.path.join(bin_dir, "brimday"))
        os.symlink(os.path.abspath(args.companion), os.path.join(bin_dir, "brimday-events"))
        os.makedirs(os.path.join(run.folder, "data"))
        os.symlink(run.folder, os.path.join(run.folder, "data/brimday"))
        run.env["XDG_DATA_HOME"] = os.path.join(run.folder, "data")
        with open(run.path + ".ics", "w") as f:
            f.write("not a calendar\n")
        run.start(os.path.join(bin_dir, "brimday-launch"))
        wid, _ = wait_for_window(DIALOG)
        code, err = answer(run, wid)
        check(code == 0, "exit status %d: %s" % (code, err))
        check(run.lines()[1] == "21/06/2024", "the check did not run: %s" % run.lines()[:2])
        for when in ("before", "after"):
            check("brimday-launch: moving repeating events on %s the check failed" % when in err,
                  "stderr: %r" % err)
        check("Events.Dat.ics:1:" in err, "the step's own error not told: %r" % err)
    finally:
        run.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--program", required=True)
    parser.add_argument("--events", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--companion")
    parser.add_argument("--shots")
    args = parser.parse_args()
    try:
        globals()["case_" + args.case](args)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The event window's start-up against the check's, measured from outside in
the same run:

  - exec of brimday-editor to its window mapped, on a file of 10,000 events;
  - exec of brimday to its splash mapped, on a file of one event far from due.

Goal: the first at most twice the second. Each is run once by default (RUNS
to run each several times and take medians), on the display in $DISPLAY
(bench/editor/editor_startup.sh gives it a private Xvfb). A map is the X
server's MapNotify for a window of the expected size, read through Xlib with
ctypes. Prints both times and their ratio to the goal; no pass or fail.

Usage: editor_startup.py BRIMDAY_EDITOR BRIMDAY SAMPLE_EVENTS [RUNS]
"""

import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SPLASH = (169, 105)
EDITOR = (780, 460)
EVENTS = 10000


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


class MapWatch:
    """The root window's MapNotify events, through Xlib."""

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("editor_startup.py: no X display")
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display),
                         SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(self.display)
        self.fd = x11.XConnectionNumber(self.display)
        self.event = (ctypes.c_byte * 192)()

    def drain(self):
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, self.event)

    def time_to_map(self, command, cwd, env, size):
        """Seconds from exec of command to the map of a window of size; the
        program is then ended. None when it ended without one."""
        self.drain()
        start = time.monotonic()
        process = subprocess.Popen(command, cwd=cwd, env=env, start_new_session=True)
        mapped = None
        try:
            while mapped is None and process.poll() is None:
                if not self.x11.XPending(self.display):
                    select.select([self.fd], [], [], 0.01)
                    continue
                self.x11.XNextEvent(self.display, self.event)
                now = time.monotonic()
                if ctypes.c_int.from_buffer(self.event).value != MAP_NOTIFY:
                    continue
                window = ctypes.c_ulong.from_buffer(self.event, 40).value
                attributes = XWindowAttributes()
                if self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) \
                        and (attributes.width, attributes.height) == size:
                    mapped = now - start
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
            process.wait()
        return mapped


def write_events(sample, path, lines, env):
    subprocess.run([sample, "write", path], input="".join(lines), text=True, check=True, env=env)


def main():
    editor, check, sample = (os.path.abspath(a) for a in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    watch = MapWatch()
    env = dict(os.environ, LC_ALL="C.UTF-8")
    record = "********************\n{%+d}\n3\n%s\nYes\nNo\nNo\nNo\nNo\n"
    one = tempfile.mkdtemp(prefix="brimday-bench.")
    many = tempfile.mkdtemp(prefix="brimday-bench.")
    splash_times, editor_times = [], []
    try:
        write_events(sample, os.path.join(many, "Events.Dat"),
                     [record % (30 + i % 700, "Event number %d" % i) for i in range(EVENTS)], env)
        for _ in range(runs):
            # The check's file is written anew each time: a check may change it.
            write_events(sample, os.path.join(one, "Events.Dat"), [record % (60, "Far away")],
                         env)
            splash_times.append(watch.time_to_map([check], one, env, SPLASH))
            editor_times.append(watch.time_to_map(
                [editor, "--file", os.path.join(many, "Events.Dat")], many, env, EDITOR))
    finally:
        shutil.rmtree(one, ignore_errors=True)
        shutil.rmtree(many, ignore_errors=True)

    if None in splash_times or None in editor_times:
        sys.exit("editor_startup.py: a window was never mapped")
    splash_ms = statistics.median(splash_times) * 1000
    editor_ms = statistics.median(editor_times) * 1000
    print("runs: %d" % runs)
    print("exec -> brimday splash mapped, 1 event: %.1f ms" % splash_ms)
    print("exec -> brimday-editor window mapped, %d events: %.1f ms" % (EVENTS, editor_ms))
    print("editor / splash: %.2f (goal: at most 2; ratio to the goal %.2f)"
          % (editor_ms / splash_ms, editor_ms / splash_ms / 2))


if __name__ == "__main__":
    main()

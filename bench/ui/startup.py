#!/usr/bin/env python3
"""Whole-process figures of the window program, measured from outside:

  - time from exec to the splash window being mapped (goal: within 50 ms);
  - time from exec to exit with nothing due (goal: 2.0 s, within 0.1 s).

Runs the program several times in a fresh folder whose Events.Dat holds one
event far from due, on the display in $DISPLAY (bench/ui/startup.sh gives it
a private Xvfb). The map is seen as the X server's MapNotify for a 169 x 105
window, read through Xlib with ctypes. Prints medians and ratios to the
goals; no pass or fail.

Usage: startup.py BRIMDAY SAMPLE_EVENTS [RUNS]
"""

import ctypes
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


def main():
    program, events = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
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
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("startup.py: no X display")
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(display)
    fd = x11.XConnectionNumber(display)
    event = (ctypes.c_byte * 192)()

    folder = tempfile.mkdtemp(prefix="brimday-bench.")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    record = "********************\n{+60}\n3\nFar away\nYes\nNo\nNo\nNo\nNo\n"
    maps, exits = [], []
    try:
        for _ in range(runs):
            subprocess.run([events, "write", os.path.join(folder, "Events.Dat")], input=record,
                           text=True, check=True, env=env)
            while x11.XPending(display):
                x11.XNextEvent(display, event)
            start = time.monotonic()
            process = subprocess.Popen([program], cwd=folder, env=env)
            mapped = None
            while mapped is None and process.poll() is None:
                if not x11.XPending(display):
                    select.select([fd], [], [], 0.01)
                    continue
                x11.XNextEvent(display, event)
                now = time.monotonic()
                if ctypes.c_int.from_buffer(event).value != MAP_NOTIFY:
                    continue
                window = ctypes.c_ulong.from_buffer(event, 40).value
                attributes = XWindowAttributes()
                if x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                        (attributes.width, attributes.height) == (169, 105):
                    mapped = now - start
            process.wait()
            ended = time.monotonic() - start
            if mapped is not None:
                maps.append(mapped)
            exits.append(ended)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    map_ms = statistics.median(maps) * 1000 if maps else float("nan")
    exit_s = statistics.median(exits)
    print("runs: %d" % runs)
    print("exec -> splash mapped, median: %.1f ms (goal 50 ms; ratio %.2f)" % (map_ms, map_ms / 50))
    print("exec -> exit with nothing due, median: %.3f s (goal 2.0 s; ratio %.3f; "
          "off by %.3f s against 0.1 s allowed, ratio %.2f)"
          % (exit_s, exit_s / 2.0, abs(exit_s - 2.0), abs(exit_s - 2.0) / 0.1))
    print("all maps (ms): %s" % ", ".join("%.1f" % (m * 1000) for m in maps))
    print("all exits (s): %s" % ", ".join("%.3f" % e for e in exits))


if __name__ == "__main__":
    main()

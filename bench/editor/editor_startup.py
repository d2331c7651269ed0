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

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from map_watch import MapWatch  # noqa: E402

SPLASH = (169, 105)
EDITOR = (780, 460)
EVENTS = 10000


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
            splash_times.append(watch.time_to_map([check], one, env, SPLASH)[0])
            editor_times.append(watch.time_to_map(
                [editor, "--file", os.path.join(many, "Events.Dat")], many, env, EDITOR)[0])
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

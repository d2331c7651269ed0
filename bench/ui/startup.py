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

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from map_watch import MapWatch  # noqa: E402


def main():
    program, events = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    watch = MapWatch()

    folder = tempfile.mkdtemp(prefix="brimday-bench.")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    record = "********************\n{+60}\n3\nFar away\nYes\nNo\nNo\nNo\nNo\n"
    maps, exits = [], []
    try:
        for _ in range(runs):
            subprocess.run([events, "write", os.path.join(folder, "Events.Dat")], input=record,
                           text=True, check=True, env=env)
            mapped, ended = watch.time_to_map([program], folder, env, (169, 105), end=False)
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

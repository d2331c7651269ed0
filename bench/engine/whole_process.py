#!/usr/bin/env python3
"""Whole-process figures of the check and the companion, timed from outside
side by side in one run (each round runs every case once, in turn; medians
over the rounds):

  - check of 100,000 records with nothing due, against a durable copy of the
    same bytes (read, write, fsync, rename, fsync of the folder) by a process
    of the same start-up (goal: at most 2x);
  - the same check with half of the records one-off and due, every notice
    answered at once, against the nothing-due check (goal: at most 1.5x);
  - brimday-events list and due over the nothing-due file, against cat of
    it (goal: at most 3x each).

A check of a one-record file is shown as the start-up floor. Prints medians
and ratios next to their goals; no pass or fail.

Usage: whole_process.py CHECK_PROCESS BRIMDAY_EVENTS [ROUNDS] [RECORDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, env):
    """Wall time from start to exit, and the CPU time (user and system) the
    process used, both in ms. On a loaded machine the CPU time is the
    steadier figure."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"whole_process.py: {' '.join(argv)} failed")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


def main():
    check, events = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    records = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
    env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC")
    # Beside the build, on a disk where fsync does its work (not a tmpfs).
    folder = tempfile.mkdtemp(prefix="whole-process.", dir=os.path.dirname(check))
    try:
        paths = {}
        for name, count, kind in (("nothing", records, "none"), ("half", records, "half"),
                                  ("one", 1, "none")):
            paths[name] = os.path.join(folder, name + ".src")
            subprocess.run([check, "--write", paths[name], str(count), kind], check=True)
            os.makedirs(os.path.join(folder, name))
        work = {name: os.path.join(folder, name, "Events.Dat") for name in paths}
        copy_target = os.path.join(folder, "nothing", "Copy.Dat")

        cases = {
            "durable copy": lambda: timed([check, "--copy", paths["nothing"], copy_target], env),
            "check, one record": lambda: timed([check, "--check", work["one"]], env),
            "check, nothing due": lambda: timed([check, "--check", work["nothing"]], env),
            "check, half due": lambda: timed([check, "--check", work["half"]], env),
            "cat": lambda: timed(["cat", work["nothing"]], env),
            "brimday-events list": lambda: timed([events, "--file", work["nothing"], "list"], env),
            "brimday-events due": lambda: timed(
                [events, "--file", work["nothing"], "due", "--date", "2024-06-14"], env),
        }
        times = {name: [] for name in cases}
        for _ in range(rounds):
            for name, run in cases.items():
                # Every check starts from the file as written.
                for key in ("one", "nothing", "half"):
                    shutil.copyfile(paths[key], work[key])
                times[name].append(run())

        median = {name: statistics.median(w for w, _ in t) for name, t in times.items()}
        cpu = {name: statistics.median(c for _, c in t) for name, t in times.items()}
        size = os.path.getsize(paths["nothing"])
        print(f"{records} records, {size / 1e6:.1f} MB; medians of {rounds} rounds")
        print(f"  {'':22s} {'wall':>8s}    {'CPU':>8s}")
        for name, ms in median.items():
            print(f"  {name:22s} {ms:8.1f} ms {cpu[name]:8.1f} ms")
        print("ratios of the wall times (of the CPU times):")

        def ratio(label, num, den, goal):
            r = median[num] / median[den]
            c = cpu[num] / cpu[den]
            print(f"  {label:38s} {r:5.2f} ({c:5.2f})  goal: at most {goal}")

        ratio("check, nothing due / durable copy", "check, nothing due", "durable copy", 2)
        ratio("check, half due / check, nothing due", "check, half due", "check, nothing due",
              1.5)
        ratio("brimday-events list / cat", "brimday-events list", "cat", 3)
        ratio("brimday-events due / cat", "brimday-events due", "cat", 3)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()

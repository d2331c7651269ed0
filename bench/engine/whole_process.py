#!/usr/bin/env python3
"""Whole-process figures of the check, the companion and the event window's
changes, timed from outside side by side in one run (each round runs every
case once, in turn; medians over the rounds):

  - check of 100,000 records with nothing due, against a durable copy of the
    same bytes (read, write, fsync, rename, fsync of the folder) by a process
    of the same start-up (goal: at most 2x);
  - the same check with half of the records one-off and due, every notice
    answered at once, against the nothing-due check (goal: at most 1.5x);
  - brimday-events list and due over the nothing-due file, against cat of
    it (goal: at most 3x each), and export (its plain text) against cat too
    (goal: at most 3x);
  - brimday-events export --ics of the nothing-due file, to standard output
    and to a file (--output, replaced atomically and durably), against a
    durable copy of the calendar it writes, the same bytes (goal: at most
    5x each);
  - brimday-events add, edit and remove over the nothing-due file, against
    its check (goal: at most 1.5x each), and their peak memory against the
    file's size (goal: at most 2x);
  - the same for a file of 20 MiB of bare line feeds, each an empty line:
    add against the check (goal: at most 1.5x), and its peak memory
    against the file's size (goal: a few times, at most 6: a line costs the
    working copy 5 bytes however short it is); the check's own peak memory
    is shown beside each for comparison.

With the event window's change program (--window, bench/editor), the
window's add, edit and remove over the nothing-due file and its add over the
line feeds are measured too, within the process: the time from the press of
OK to the list read again, less the time of reading the file as changed
(which the window does after every change), against the check (goal: at most
1.5x); and the peak memory against that of the window with the file open,
which holds the file's lines and their rows, both without the window's own
share (goal: at most 2x: the lines as shown and as changed, never more).

A check of a one-record file is shown as the start-up floor, and the peak
memory of brimday-events and of the window over it as their own shares.
Prints medians and ratios next to their goals; no pass or fail.

Usage: whole_process.py CHECK_PROCESS BRIMDAY_EVENTS [ROUNDS] [RECORDS]
                        [--window WINDOW_CHANGE]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINE_FEEDS = 20 << 20


def timed(argv, env, output=False):
    """Wall time from start to exit and the CPU time (user and system) the
    process used, both in ms, and its output when asked for (else it goes to
    /dev/null). On a loaded machine the CPU time is the steadier figure."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE if output else subprocess.DEVNULL,
                               env=env)
    text = process.stdout.read() if output else b""
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    if output:
        process.stdout.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"whole_process.py: {' '.join(argv)} failed")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check")
    parser.add_argument("events")
    parser.add_argument("rounds", nargs="?", type=int, default=9)
    parser.add_argument("records", nargs="?", type=int, default=100000)
    parser.add_argument("--window")
    args = parser.parse_args()
    check, events = os.path.abspath(args.check), os.path.abspath(args.events)
    window = os.path.abspath(args.window) if args.window else None
    rounds, records = args.rounds, args.records
    env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC")
    # Beside the build, on a disk where fsync does its work (not a tmpfs).
    folder = tempfile.mkdtemp(prefix="whole-process.", dir=os.path.dirname(check))
    try:
        paths = {}
        for name, count, kind in (("nothing", records, "none"), ("half", records, "half"),
                                  ("one", 1, "none")):
            paths[name] = os.path.join(folder, name + ".src")
            subprocess.run([check, "--write", paths[name], str(count), kind], check=True,
                           stdout=subprocess.DEVNULL)
        paths["feeds"] = os.path.join(folder, "feeds.src")
        with open(paths["feeds"], "wb") as f:
            for _ in range(LINE_FEEDS >> 20):
                f.write(b"\n" * (1 << 20))
        work = {}
        for name in paths:
            os.makedirs(os.path.join(folder, name))
            work[name] = os.path.join(folder, name, "Events.Dat")
        copy_target = os.path.join(folder, "nothing", "Copy.Dat")
        # The calendar export --ics writes, for the durable copy of the same
        # bytes it is measured against.
        calendar = os.path.join(folder, "calendar.ics")
        with open(calendar, "wb") as f:
            subprocess.run([events, "--file", paths["nothing"], "export", "--ics"], env=env,
                           check=True, stdout=f)
        middle = str((records + 1) // 2)
        message = "Dentist appointment at eleven"

        def companion(name, *command):
            return [events, "--file", work[name], *command]

        cases = {
            "durable copy": [check, "--copy", paths["nothing"], copy_target],
            "check, one record": [check, "--check", work["one"]],
            "check, nothing due": [check, "--check", work["nothing"]],
            "check, half due": [check, "--check", work["half"]],
            "cat": ["cat", work["nothing"]],
            "brimday-events list": companion("nothing", "list"),
            "brimday-events due": companion("nothing", "due", "--date", "2024-06-14"),
            "brimday-events export": companion("nothing", "export"),
            "durable copy, calendar": [check, "--copy", calendar,
                                       os.path.join(folder, "nothing", "Copy.ics")],
            "brimday-events export --ics": companion("nothing", "export", "--ics"),
            "export --ics --output": companion("nothing", "export", "--ics", "--output",
                                               os.path.join(folder, "nothing", "Out.ics")),
            "brimday-events, one": companion("one", "list"),
            "brimday-events add": companion("nothing", "add", "2030-07-01", message),
            "brimday-events edit": companion("nothing", "edit", middle, "--message", message),
            "brimday-events remove": companion("nothing", "remove", middle),
            "feeds: check": [check, "--check", work["feeds"]],
            "feeds: brimday-events add": companion("feeds", "add", "2030-07-01", message),
        }
        if window:
            cases["window, one"] = [window, work["one"], "open"]
            for change in ("open", "add", "edit", "remove"):
                cases["window " + change] = [window, work["nothing"], change]
            for change in ("open", "add"):
                cases["feeds: window " + change] = [window, work["feeds"], change]

        def restore():
            # Every case starts from the files as written.
            for key in paths:
                shutil.copyfile(paths[key], work[key])

        times = {name: [] for name in cases}
        for _ in range(rounds):
            for name, argv in cases.items():
                restore()
                times[name].append(timed(argv, env, output=argv[0] == window))
        # Peak memory once, each program run from a small one (a child of this
        # script would start with the script's own pages counted).
        peak = {}
        for name, argv in cases.items():
            restore()
            peak[name] = int(subprocess.run([check, "--peak", *argv], env=env, check=True,
                                            stdout=subprocess.PIPE).stdout)

        median = {name: statistics.median(t[0] for t in runs) for name, runs in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs) for name, runs in times.items()}
        # The window's program prints the time (of the clock, of the CPU)
        # its reading of the file took (open), or that of a change from OK to
        # the list read again and that of reading the file as changed.
        inner = {name: [statistics.median(float(t[2].split()[k]) for t in runs)
                        for k in range(len(runs[0][2].split()))]
                 for name, runs in times.items() if cases[name][0] == window}
        size = os.path.getsize(paths["nothing"])
        feeds = os.path.getsize(paths["feeds"])
        print(f"{records} records, {size / 1e6:.1f} MB; {feeds / 1e6:.1f} MB of line feeds; "
              f"medians of {rounds} rounds")
        print(f"  {'':26s} {'wall':>8s}    {'CPU':>8s}    {'peak':>8s}")
        for name, ms in median.items():
            print(f"  {name:26s} {ms:8.1f} ms {cpu[name]:8.1f} ms {peak[name] / 1024:8.1f} MiB")
        if inner:
            print("the window within the process, wall (CPU): reading the file (open); a "
                  "change from OK to the list read again, and reading the file as changed:")
            for name, ms in inner.items():
                print(f"  {name:26s} " + "   ".join(f"{ms[k]:8.1f} ({ms[k + 1]:6.1f}) ms"
                                                    for k in range(0, len(ms), 2)))

        print("ratios of the wall times (of the CPU times):")

        def ratio(label, num, den, goal):
            r = median[num] / median[den]
            c = cpu[num] / cpu[den]
            print(f"  {label:44s} {r:5.2f} ({c:5.2f})  goal: at most {goal}")

        ratio("check, nothing due / durable copy", "check, nothing due", "durable copy", 2)
        ratio("check, half due / check, nothing due", "check, half due", "check, nothing due",
              1.5)
        ratio("brimday-events list / cat", "brimday-events list", "cat", 3)
        ratio("brimday-events due / cat", "brimday-events due", "cat", 3)
        ratio("brimday-events export / cat", "brimday-events export", "cat", 3)
        ratio("export --ics / durable copy of the calendar", "brimday-events export --ics",
              "durable copy, calendar", 5)
        ratio("export --ics --output / durable copy of it", "export --ics --output",
              "durable copy, calendar", 5)
        for change in ("add", "edit", "remove"):
            ratio(f"brimday-events {change} / check, nothing due", f"brimday-events {change}",
                  "check, nothing due", 1.5)
        ratio("feeds: brimday-events add / check", "feeds: brimday-events add", "feeds: check",
              1.5)
        if inner:
            print("the window's changes within the process, less its reading of the file as "
                  "changed, against the check, wall (CPU):")
            for prefix, changes, den in (("", ("add", "edit", "remove"), "check, nothing due"),
                                         ("feeds: ", ("add",), "feeds: check")):
                for change in changes:
                    ms = inner[f"{prefix}window {change}"]
                    r = (ms[0] - ms[2]) / median[den]
                    c = (ms[1] - ms[3]) / cpu[den]
                    print(f"  {prefix + 'window ' + change + ' - reading / check':44s} "
                          f"{r:5.2f} ({c:5.2f})  goal: at most 1.5")

        print("peak memory / file size (without the program's own share, its peak over "
              "one record):")

        def memory(name, own, file_size, goal):
            print(f"  {name:44s} {peak[name] * 1024 / file_size:5.2f} "
                  f"({(peak[name] - peak[own]) * 1024 / file_size:5.2f})  {goal}")

        for change in ("add", "edit", "remove"):
            memory(f"brimday-events {change}", "brimday-events, one", size, "goal: at most 2")
        memory("feeds: brimday-events add", "brimday-events, one", feeds, "goal: at most 6")
        memory("check, nothing due", "check, one record", size, "(for comparison)")
        memory("feeds: check", "check, one record", feeds, "(for comparison)")
        if window:
            print("the window's peak memory during a change / with the file open, each "
                  "without its own share:")
            own = peak["window, one"]
            for prefix, changes in (("", ("add", "edit", "remove")), ("feeds: ", ("add",))):
                for change in changes:
                    name = f"{prefix}window {change}"
                    r = (peak[name] - own) / (peak[f"{prefix}window open"] - own)
                    print(f"  {name + ' / open':44s} {r:5.2f}          goal: at most 2")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()

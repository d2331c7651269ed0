#!/usr/bin/env python3
"""list over a file of 1,000 events whose every record is a series' kept in
its sidecar (Events.Dat.ics, 1,000 entries of a dozen kinds of rule), against
list over the same file without the sidecar (goal: at most 2x): the cost of
saying each rule in words, loading the calendar module and reading the
sidecar included. Whole processes, timed from outside side by side in one run
(each round runs both, in turn; medians over the rounds), each through sh -c
as a person's shell runs it.

Prints medians and the ratio next to its goal; no pass or fail.

Usage: list_with_sidecar.py BRIMDAY_EVENTS [--rounds N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from process_timing import shell, timed

SERIES = 1000
SEPARATOR = "*" * 20
# RRULEs of the forms people use, each from a DTSTART it falls on.
RULES = [
    "FREQ=WEEKLY;INTERVAL=2",
    "FREQ=MONTHLY;BYDAY=-1FR",
    "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
    "FREQ=MONTHLY;INTERVAL=3",
    "FREQ=DAILY;INTERVAL=10",
    "FREQ=WEEKLY;COUNT=10",
    "FREQ=MONTHLY;BYDAY=2TU;UNTIL=20310630",
    "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
    "FREQ=MONTHLY;BYMONTHDAY=-1",
    "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU",
    "FREQ=MONTHLY;BYMONTHDAY=1,15",
    "FREQ=DAILY",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("events")
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    events = os.path.abspath(args.events)
    folder = tempfile.mkdtemp(prefix="list-sidecar.")
    try:
        env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", HOME=folder,
                   XDG_DATA_HOME=os.path.join(folder, "data"))
        # The records as plain text for import, and the sidecar as the
        # companion writes it: each series' record is its first day, in 2030
        # (after any today the bench runs on).
        lines, sidecar = [], ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//bench//EN"]
        for n in range(SERIES):
            rule = RULES[n % len(RULES)]
            # A day each rule falls on: a Friday for the last Friday, days
            # of its own for the others (the step is not run here: any day
            # will do for list, which only says the rule).
            day = f"2030{n % 12 + 1:02}{n % 28 + 1:02}"
            message, warn = f"Series number {n}", n % 8
            lines += [SEPARATOR, f"{day[6:8]}/{day[4:6]}/{day[0:4]}", str(warn), message,
                      "Yes", "No", "No", "No", "No"]
            sidecar += [
                "BEGIN:VEVENT", f"UID:{n}@bench", "DTSTAMP:20300101T000000Z",
                f"DTSTART;VALUE=DATE:{day}", f"RRULE:{rule}", f"SUMMARY:{message}",
                f'X-BRIMDAY-RECORD;X-DUE={day};X-WARN-DAYS={warn}:"{message}"',
                "BEGIN:VALARM", "ACTION:DISPLAY", f"DESCRIPTION:{message}",
                f"TRIGGER;RELATED=START:-P{warn}D", "END:VALARM", "END:VEVENT"]
        sidecar.append("END:VCALENDAR")
        plain = os.path.join(folder, "events.txt")
        with open(plain, "w") as f:
            f.write("\n".join(lines) + "\n")
        with_sidecar = os.path.join(folder, "With.Dat")
        without = os.path.join(folder, "Without.Dat")
        subprocess.run([events, "--file", with_sidecar, "import", plain], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copyfile(with_sidecar, without)
        with open(with_sidecar + ".ics", "w", newline="") as f:
            f.write("\r\n".join(sidecar) + "\r\n")
        listed = subprocess.run([events, "--file", with_sidecar, "list", "--plain"], env=env,
                                check=True, capture_output=True, text=True).stdout
        if listed.count("\tonce\t") != 0 or listed.count("\n") != SERIES:
            sys.exit("list_with_sidecar.py: the sidecar's series were not all read")

        cases = {"list, no sidecar": shell(events, "--file", without, "list"),
                 "list, 1,000 series": shell(events, "--file", with_sidecar, "list")}
        times = {name: [] for name in cases}
        for _ in range(args.rounds):
            for name, argv in cases.items():
                times[name].append(timed(argv, env))
        median = {name: statistics.median(t[0] for t in runs) for name, runs in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs) for name, runs in times.items()}
        print(f"{SERIES} events, each a series' record; medians of {args.rounds} rounds, "
              "each command through sh -c")
        for name in cases:
            print(f"  {name:24s} {median[name]:8.2f} ms wall {cpu[name]:8.2f} ms CPU")
        a, b = "list, 1,000 series", "list, no sidecar"
        print(f"  ratio with / without sidecar: {median[a] / median[b]:5.2f} wall "
              f"({cpu[a] / cpu[b]:5.2f} CPU)  goal: at most 2")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()

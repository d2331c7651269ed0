#!/usr/bin/env python3
"""The companion's small commands as whole processes, timed from outside side
by side in one run (each round runs every case once, in turn; medians over the
rounds), every one through sh -c so that each pays a process start as a
person's shell does:

  - brimday-events --help, and list and due on a file of 50 events, against
    cat of the same file (goal: at most 2x each): a small command pays only
    for what it uses, not for the calendar and sync libraries;
  - with --before (the program of an earlier build): the same for it, and
    sync with nothing changed (against Radicale on 127.0.0.1) and import-ics
    of 50 events into the 50-event file, each against the earlier build's
    (goal: no slower, at most 1x).

Prints medians and ratios next to their goals; no pass or fail.

Usage: small_commands.py BRIMDAY_EVENTS [--before BRIMDAY_EVENTS] [--rounds N]
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.request

from process_timing import shell, timed

EVENTS = 50
USER = "bench"
PASSWORD = "bench-password"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_radicale(folder):
    """Debian's Radicale on 127.0.0.1 with one plain login; its URL."""
    htpasswd = os.path.join(folder, "htpasswd")
    with open(htpasswd, "w") as f:
        f.write(f"{USER}:{PASSWORD}\n")
    port = free_port()
    server = subprocess.Popen(
        ["/usr/bin/python3", "-m", "radicale", "--config", "", "--server-hosts",
         f"127.0.0.1:{port}", "--storage-filesystem-folder", os.path.join(folder, "collections"),
         "--auth-type", "htpasswd", "--auth-htpasswd-filename", htpasswd,
         "--auth-htpasswd-encryption", "plain", "--auth-delay", "0", "--logging-level",
         "warning"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url = f"http://127.0.0.1:{port}/"
    for _ in range(200):
        try:
            urllib.request.urlopen(url, timeout=1)
            break
        except urllib.error.HTTPError:
            break
        except OSError:
            time.sleep(0.05)
    return server, url


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("events")
    parser.add_argument("--before")
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    programs = {"": os.path.abspath(args.events)}
    if args.before:
        programs["before: "] = os.path.abspath(args.before)
    folder = tempfile.mkdtemp(prefix="small-commands.")
    server = None
    try:
        def home_env(name):
            home = os.path.join(folder, name)
            os.makedirs(home)
            env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_STATE_HOME=os.path.join(home, "state"))
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # the password in its file, not a keyring
            return env

        # Each build its own home, since an earlier build may not read the
        # sync state a later one writes.
        envs = {label: home_env(f"home{n}") for n, label in enumerate(programs)}
        env = envs[""]
        events = programs[""]
        source = os.path.join(folder, "events.src")
        ics = os.path.join(folder, "fifty.ics")
        for n in range(EVENTS):
            kind = ("--once", "--weekly", "--monthly", "--yearly")[n % 4]
            subprocess.run([events, "--file", source, "add", f"2030-{n % 12 + 1:02}-{n % 28 + 1:02}",
                            "--warn", str(n % 8), kind, f"Event number {n}"], env=env, check=True,
                           stdout=subprocess.DEVNULL)
        with open(ics, "w") as f:
            f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//bench//EN\r\n")
            for n in range(EVENTS):
                f.write(f"BEGIN:VEVENT\r\nUID:{n}@bench\r\nDTSTAMP:20240101T000000Z\r\n"
                        f"DTSTART;VALUE=DATE:2031{n % 12 + 1:02}{n % 28 + 1:02}\r\n"
                        f"SUMMARY:Imported {n}\r\nEND:VEVENT\r\n")
            f.write("END:VCALENDAR\r\n")
        listed = os.path.join(folder, "Listed.Dat")
        imported = os.path.join(folder, "Imported.Dat")
        shutil.copyfile(source, listed)

        server, url = start_radicale(folder)
        # Each build's setup, of a file and a calendar of its own, and a
        # first sync that brings the calendar level with the file; every sync
        # timed finds nothing changed.
        for n, (label, program) in enumerate(programs.items()):
            synced = os.path.join(folder, f"Synced{n}.Dat")
            shutil.copyfile(source, synced)
            subprocess.run([program, "--file", synced, "sync", "setup", url,
                            "--user", USER, "--create", f"Bench {n}"], input=PASSWORD + "\n",
                           text=True, env=envs[label], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([program, "sync", "background", "off"], env=envs[label], check=True,
                           stdout=subprocess.DEVNULL)
            subprocess.run([program, "sync"], env=envs[label], check=True,
                           stdout=subprocess.DEVNULL)

        cases = {"cat": shell("cat", listed)}
        case_env = {"cat": env}
        for label, program in programs.items():
            cases[label + "--help"] = shell(program, "--help")
            cases[label + "list"] = shell(program, "--file", listed, "list")
            cases[label + "due"] = shell(program, "--file", listed, "due")
            cases[label + "sync, nothing changed"] = shell(program, "sync")
            cases[label + "import-ics"] = shell(program, "--file", imported, "import-ics", ics)
            for command in ("--help", "list", "due", "sync, nothing changed", "import-ics"):
                case_env[label + command] = envs[label]
        times = {name: [] for name in cases}
        for _ in range(args.rounds):
            for name, argv in cases.items():
                shutil.copyfile(source, imported)  # each import adds all 50 anew
                times[name].append(timed(argv, case_env[name]))
        median = {name: statistics.median(t[0] for t in runs) for name, runs in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs) for name, runs in times.items()}

        print(f"{EVENTS} events, {os.path.getsize(listed)} bytes; medians of {args.rounds} rounds, "
              "each command through sh -c")
        print(f"  {'':34s} {'wall':>8s}    {'CPU':>8s}")
        for name in cases:
            print(f"  {name:34s} {median[name]:8.2f} ms {cpu[name]:8.2f} ms")
        print("ratios of the wall times (of the CPU times):")

        def ratio(label, num, den, goal):
            print(f"  {label:44s} {median[num] / median[den]:5.2f} "
                  f"({cpu[num] / cpu[den]:5.2f})  goal: at most {goal}")

        for label in programs:
            for command in ("--help", "list", "due"):
                ratio(f"{label}brimday-events {command} / cat", label + command, "cat", 2)
        if args.before:
            for command in ("--help", "list", "due", "sync, nothing changed", "import-ics"):
                ratio(f"{command} / before", command, "before: " + command, 1)
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()

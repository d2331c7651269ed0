#!/usr/bin/env python3
"""The bash and zsh completion of brimday-events as a person meets it: an
interactive shell on a pseudo-terminal, the completion script loaded as
installed, Tab pressed after `remove`, the list the shell prints read back.

The tool names event numbers in file order; a shell that sorts them as text
offers 1, 10, 11, 12, 2... This checks the order the shell shows.

Usage: completion_test.py bash|zsh --events BRIMDAY_EVENTS --scripts DIR
Exit status 0 passed, 1 failed, 77 skipped (the shell is not installed).
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from e2e_common import Failure, check  # noqa: E402

EVENTS = 12
# The prompt, written so that its echo does not read as the prompt itself.
PROMPT_SET = "PS1='RE''ADY> '"
PROMPT = b"READY> "


class Shell:
    """An interactive shell on a pseudo-terminal 200 columns wide."""

    def __init__(self, argv, folder, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execve(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
        self.out = b""

    def read_until(self, wanted, start, timeout=15):
        """Reads until wanted appears in the output after start; the output
        from start on."""
        end = time.monotonic() + timeout
        while wanted not in self.out[start:]:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for %r; the shell wrote %r"
                              % (wanted, self.out[start:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    raise Failure("the shell ended: %r" % self.out[start:])
                self.out += data
        return self.out[start:]

    def run(self, line):
        """Types line and Enter, and waits for the next prompt."""
        start = len(self.out)
        os.write(self.fd, line.encode() + b"\n")
        self.read_until(PROMPT, start)

    def complete(self, typed):
        """Types typed, which ends with a Tab, and gives what the shell showed
        until it wrote the prompt and the line again, escape sequences and
        carriage returns taken out."""
        start = len(self.out)
        os.write(self.fd, typed.encode())
        shown = self.read_until(PROMPT + typed.rstrip("\t").encode(), start)
        text = shown.decode(errors="replace")
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")
        return text

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shell", choices=["bash", "zsh"])
    parser.add_argument("--events", required=True)
    parser.add_argument("--scripts", required=True)
    args = parser.parse_args()
    program = shutil.which(args.shell, path="/usr/bin:/bin")
    if program is None:
        print("skipped: %s is not installed" % args.shell)
        return 77

    folder = tempfile.mkdtemp(prefix="brimday-completion.")
    env = {"PATH": os.path.dirname(os.path.abspath(args.events)) + ":/usr/bin:/bin",
           "HOME": folder, "LC_ALL": "C.UTF-8", "TZ": "UTC", "TERM": "dumb"}
    shell = None
    try:
        for n in range(1, EVENTS + 1):
            subprocess.run([args.events, "--file", "Events.Dat", "add", "+%d" % n,
                            "Event %d" % n], cwd=folder, env=env, check=True,
                           capture_output=True)
        if args.shell == "bash":
            shell = Shell([program, "--norc", "--noprofile", "-i"], folder, env)
            setup = ["bind 'set show-all-if-ambiguous on'",
                     "source " + os.path.join(args.scripts, "brimday-events.bash")]
        else:
            shell = Shell([program, "-f", "-i"], folder, env)
            setup = ["fpath=(%s $fpath)" % args.scripts, "autoload -Uz compinit",
                     "compinit -u -D"]
        start = len(shell.out)
        os.write(shell.fd, PROMPT_SET.encode() + b"\n")
        shell.read_until(PROMPT, start)
        for line in setup:
            shell.run(line)

        shown = shell.complete("brimday-events --file Events.Dat remove \t")
        expected = [str(n) for n in range(1, EVENTS + 1)]
        if args.shell == "bash":
            # One row of candidates, as wide as the terminal allows.
            rows = [line.split() for line in shown.split("\n")]
            offered = next((row for row in rows if row and all(w.isdigit() for w in row)), [])
            check(offered == expected, "bash offers %s" % offered)
        else:
            # One line a candidate, with its message.
            found = re.findall(r"^(\d+) +-- (.*?) *$", shown, re.M)
            check([n for n, _ in found] == expected, "zsh offers %s" % [n for n, _ in found])
            check(all(message == "Event " + n for n, message in found),
                  "zsh's messages: %s" % found)
    except Failure as e:
        print("FAIL:", e, file=sys.stderr)
        return 1
    finally:
        if shell is not None:
            shell.close()
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""What the end-to-end tests of the window programs share: how a test fails
and how it writes a record of the event file as lines."""

import glob

SEPARATOR = "*" * 20


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def record(date, warn, message, kind, ack="No"):
    """The nine lines of a record of one kind ("single", "weekly", "monthly"
    or "yearly")."""
    flags = ["Yes" if k == kind else "No" for k in ("single", "weekly", "monthly", "yearly")]
    return [SEPARATOR, date, str(warn), message] + flags + [ack]


def faketime(today):
    """The start of a command that runs with today ("YYYY-MM-DD HH:MM:SS") as
    its clock's start, the clock running on from there. libfaketime is
    preloaded rather than run through the faketime wrapper: the wrapper names
    a semaphore after its pid, which a wrapper the tests kill leaves behind
    for a later one of the same pid to fail on."""
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    if not found:
        raise Failure("libfaketime is not installed (Debian package faketime)")
    return ["env", "LD_PRELOAD=" + found[0], "FAKETIME=@" + today]

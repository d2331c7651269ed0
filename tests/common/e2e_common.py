"""What the end-to-end tests of the window programs share: how a test fails
and how it writes a record of the event file as lines."""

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

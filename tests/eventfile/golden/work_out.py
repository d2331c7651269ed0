#!/usr/bin/env python3
"""How the bytes of the event files in this folder were worked out: by hand,
from docs/event-file-format.md alone, with none of Brimday's own code.

The tests never run this. They read the files it wrote, which are checked
in: if Brimday's cipher or its line breaks ever changed, they would no
longer read or write these bytes. Run it only to see how each byte comes
about (python3 work_out.py --show); it writes the files again only with
--write, and then they must come out the same as checked in.

The cipher, as the format's page gives it: for a line p[1..n] and a 16-bit
key k,
    k = Key
    for i = 1 to n:
        c[i] = p[i] XOR (k >> 8)
        k = ((k + c[i]) * Multiplier + Addend) mod 65536
with Key 0x1B3D, Multiplier 0 and Addend 0x16A5.
"""

import os
import sys

KEY, MULTIPLIER, ADDEND = 0x1B3D, 0, 0x16A5


def scramble(plain, key=KEY, multiplier=MULTIPLIER, addend=ADDEND):
    k = key
    out = bytearray()
    for p in plain:
        c = p ^ (k >> 8)
        out.append(c)
        k = ((k + c) * multiplier + addend) % 65536
    return bytes(out)


SEPARATOR = b"*" * 20

# Three records: a one-off, one cut short by the next separator (five of
# its nine lines), and a weekly one, acknowledged, whose warning days have
# a space and a sign and whose message holds UTF-8 and a tab.
LINES = [
    SEPARATOR, b"20/06/2024", b"7", b"Dentist", b"Yes", b"No", b"No", b"No", b"No",
    SEPARATOR, b"01/01/2025", b"$A", b"B", b"Yes",
    SEPARATOR, b"14/06/2024", b" -2", "Caf\u00e9\tmeeting".encode("utf-8"),
    b"No", b"Yes", b"No", b"No", b"Yes",
]


def events_dat():
    """As Brimday writes it: every line ended by CR LF."""
    return b"".join(scramble(line) + b"\r\n" for line in LINES)


def events_any_breaks_dat():
    """The same lines with the breaks another tool may write: the first
    record's lines ended by CR LF, the second's by a lone LF, the third's by
    a lone CR, and no break after the last line."""
    out = b""
    for i, line in enumerate(LINES):
        if i == len(LINES) - 1:
            out += scramble(line)
        elif i < 9:
            out += scramble(line) + b"\r\n"
        elif i < 14:
            out += scramble(line) + b"\n"
        else:
            out += scramble(line) + b"\r"
    return out


def export_txt():
    """brimday-events export: the plain lines, each ended by LF."""
    return b"".join(line + b"\n" for line in LINES)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = {"Events.Dat": events_dat(), "Events-any-breaks.Dat": events_any_breaks_dat(),
             "Events.txt": export_txt()}
    if "--show" in sys.argv:
        for line in LINES:
            print("%-32r -> %s" % (line, scramble(line).hex(" ")))
    if "--write" in sys.argv:
        for name, data in files.items():
            with open(os.path.join(here, name), "wb") as f:
                f.write(data)
    for name, data in files.items():
        path = os.path.join(here, name)
        same = os.path.exists(path) and open(path, "rb").read() == data
        print("%s: %d bytes, %s" % (name, len(data), "as checked in" if same else "DIFFERS"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Installing Brimday: each test installs the real build into a fresh
temporary prefix (or builds the Debian package) and looks at the result.

Run by CTest with BRIMDAY_BUILD_DIR, BRIMDAY_SOURCE_DIR and BRIMDAY_VERSION set;
one test method per CTest test: install_test.py InstallTest.test_launcher
"""

import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from xml.etree import ElementTree

BUILD = os.environ["BRIMDAY_BUILD_DIR"]
SOURCE = os.environ["BRIMDAY_SOURCE_DIR"]
VERSION = os.environ["BRIMDAY_VERSION"]
PACKAGE_DIR = os.environ.get("BRIMDAY_PACKAGE_DIR", os.path.join(BUILD, "tests/install/package"))

# The info and pedantic tags lintian may still give the package, each with why
# it stays; any other tag, and every error and warning, fails test_lintian.
LINTIAN_KEPT = {
}

PROGRAMS = ["bin/brimday", "bin/brimday-autostart", "bin/brimday-editor", "bin/brimday-events",
            "bin/brimday-launch"]
# The last line of brimday-autostart status where sync is not set up.
NO_SYNC = "sync: not set up (brimday-events sync setup)\n"
MAN_PAGES = ["brimday.1", "brimday-autostart.1", "brimday-editor.1", "brimday-events.1",
             "brimday-launch.1"]
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# brimday-events' private modules, which it loads for its calendar and sync
# commands, in lib/<triplet>/brimday.
MODULE_DIR = os.environ["BRIMDAY_MODULE_DIR"]
MODULES = [f"{MODULE_DIR}/brimday-calendar.so", f"{MODULE_DIR}/brimday-sync.so",
           f"{MODULE_DIR}/brimday-secrets.so"]
FILES = sorted(PROGRAMS + MODULES + [
    "lib/systemd/user/brimday.service",
    "lib/systemd/user/brimday.timer",
    "share/applications/brimday.desktop",
    "share/bash-completion/completions/brimday-events",
    "share/brimday/autostart/brimday.desktop",
    "share/doc/brimday/README.md",
    "share/doc/brimday/changelog.Debian.gz",
    "share/doc/brimday/copyright",
    "share/doc/brimday/sync-algorithm.md",
    "share/icons/hicolor/scalable/apps/brimday.svg",
    "share/lintian/overrides/brimday",
    "share/zsh/site-functions/_brimday-events",
] + [f"share/icons/hicolor/{n}x{n}/apps/brimday.png" for n in ICON_SIZES]
  + [f"share/man/man1/{page}.gz" for page in MAN_PAGES])


def run(args, check=True, **kwargs):
    """Runs a command, its output as text; a failure shows what it said."""
    r = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} exited {r.returncode}:\n{r.stdout}{r.stderr}")
    return r


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def read_entry(path, group="Desktop Entry"):
    """The keys of one group of a desktop entry, by default [Desktop Entry]."""
    keys = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    current = None
    for line in lines:
        if line.startswith("["):
            current = line[1:-1]
        elif line and not line.startswith("#") and current == group:
            key, _, value = line.partition("=")
            keys[key] = value
    return keys


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def read_unit(path):
    """A systemd unit's keys, whatever their section; a key given more than
    once is also listed under KEY*."""
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line and line[0] not in "#;[":
                key, _, value = line.partition("=")
                keys[key] = value
                keys.setdefault(key + "*", []).append(value)
    return keys


def read_png(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG, not interlaced."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), header
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def program_picture():
    """The program's 32 x 32 picture as rows of RGB, read from its XPM text."""
    with open(os.path.join(SOURCE, "ui/program_picture.cc"), encoding="utf-8") as f:
        text = f.read()
    array = text[text.index("kProgramPicture[] = {"):]
    strings = re.findall(r'"([^"]*)"', array[:array.index("};")])
    width, height, colours, _ = map(int, strings[0].split())
    palette = {s[0]: int(s.split("#")[1], 16) for s in strings[1:1 + colours]}
    rows = strings[1 + colours:1 + colours + height]
    return [[((palette[ch] >> 16) & 255, (palette[ch] >> 8) & 255, palette[ch] & 255)
             for ch in row[:width]] for row in rows]


class PackageChecks:
    """Checks of what both an install and the package hold."""

    def check_modules(self, prefix):
        """brimday-events under prefix finds its modules where they were put:
        an export as a calendar and the sync's status run, in a fresh home."""
        home = os.path.join(self.tmp, "module-home")
        os.makedirs(home, exist_ok=True)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
        events = os.path.join(prefix, "bin/brimday-events")
        run([events, "add", "2099-06-20", "--once", "Dentist"], env=env, cwd=home)
        r = run([events, "export", "--ics"], env=env, cwd=home)
        self.assertIn("SUMMARY:Dentist", r.stdout)
        r = run([events, "sync", "status"], env=env, cwd=home)
        self.assertIn("not set up", r.stdout)

    def check_man_pages(self, folder):
        """Each page gzipped without name or time stamp, clean for man, and
        with its own NAME line, which whatis shows."""
        for page in MAN_PAGES:
            path = os.path.join(folder, page + ".gz")
            with open(path, "rb") as f:
                header = f.read(10)
            self.assertEqual(b"\x1f\x8b\x08", header[:3], page)
            self.assertEqual(0, header[3] & 0x08, f"{page}: has a file name")
            self.assertEqual(b"\0\0\0\0", header[4:8], f"{page}: has a time stamp")
            self.assertEqual(2, header[8], f"{page}: not compressed with -9")
            r = run(["man", "--warnings", "-l", path],
                    env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
            self.assertEqual("", r.stderr, page)
            self.assertIn("SEE ALSO", r.stdout, page)
            program = page[:-len(".1")]
            r = run(["lexgrog", path])
            self.assertRegex(r.stdout, rf': "{re.escape(program)} - \w', page)

    def check_docs(self, folder):
        """The README, the licence in Debian's form naming FLTK's, and the
        package's changelog whose newest entry is this version."""
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(folder, "README.md")) as f:
            self.assertEqual(readme, f.read())
        self.assertIn("SPDX-License-Identifier: MIT", readme)
        with open(os.path.join(folder, "copyright")) as f:
            copyright = f.read()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nFiles: *\nCopyright: 2026 The Brimday developers\nLicense: Expat\n", copyright)
        self.assertIn("\nLicense: LGPL-2+ with FLTK exception\n", copyright)
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            self.assertIn("Copyright (c) 2026 The Brimday developers", f.read())
        with gzip.open(os.path.join(folder, "changelog.Debian.gz"), "rt") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith(f"brimday ({VERSION}-1) unstable; urgency=medium\n"),
                        changelog)
        self.assertRegex(changelog, r"\n -- .+ <.+@.+>  \w{3}, \d\d \w{3} \d{4} ")


class InstallTest(PackageChecks, unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="brimday-install-test.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def install(self):
        prefix = os.path.join(self.tmp, "prefix")
        run(["cmake", "--install", BUILD, "--prefix", prefix])
        return prefix

    def home_env(self, **extra):
        """An environment with a fresh HOME and no XDG folders of the caller's."""
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
        env.update(extra)
        return home, env

    def test_installed_files(self):
        prefix = self.install()
        self.assertEqual(FILES, files_under(prefix))
        for name in FILES:
            mode = os.stat(os.path.join(prefix, name)).st_mode & 0o777
            self.assertEqual(0o755 if name in PROGRAMS else 0o644, mode, name)
        self.check_man_pages(os.path.join(prefix, "share/man/man1"))
        self.check_docs(os.path.join(prefix, "share/doc/brimday"))
        r = run([os.path.join(prefix, "bin/brimday-events"), "--version"])
        self.assertEqual(f"brimday-events {VERSION}\n", r.stdout)
        self.check_modules(prefix)

    def test_icons_are_the_program_picture(self):
        picture = program_picture()
        self.assertEqual(32, len(picture))
        navy = (0, 0, 128)
        prefix = self.install()
        for size in (16, 32, 48):
            path = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/brimday.png")
            width, height, rows = read_png(path)
            self.assertEqual((size, size), (width, height))
            for y in range(size):
                for x in range(size):
                    # Plain repetition: each pixel takes the one its position falls in.
                    source = picture[y * 32 // size][x * 32 // size]
                    got = rows[y][x]
                    if source == navy:
                        self.assertEqual(0, got[3], (size, x, y))
                    else:
                        self.assertEqual(source + (255,), got, (size, x, y))
        # The note sheet is there: yellow and black, and the corners are see-through.
        _, _, rows = read_png(os.path.join(prefix, "share/icons/hicolor/16x16/apps/brimday.png"))
        colours = {p for row in rows for p in row}
        self.assertIn((255, 255, 0, 255), colours)
        self.assertIn((0, 0, 0, 255), colours)
        self.assertEqual(0, rows[0][0][3])

    def test_large_icons_are_drawn(self):
        prefix = self.install()
        icons = os.path.join(prefix, "share/icons/hicolor")
        svg = ElementTree.parse(os.path.join(icons, "scalable/apps/brimday.svg")).getroot()
        self.assertEqual("{http://www.w3.org/2000/svg}svg", svg.tag)
        self.assertEqual("0 0 256 256", svg.get("viewBox"))
        yellow, teal, navy = (255, 255, 0, 255), (0, 128, 128, 255), (0, 0, 128, 255)
        for size in (64, 128, 256):
            path = os.path.join(icons, f"{size}x{size}/apps/brimday.png")
            width, height, rows = read_png(path)
            self.assertEqual((size, size), (width, height))
            colours = {p for row in rows for p in row}
            for colour in (yellow, teal, navy):
                self.assertIn(colour, colours, (size, colour))
            # Drawn, not repeated from the 16-colour picture: smooth edges
            # bring shades of their own, and the tile's corners are rounded off.
            self.assertGreater(len(colours), 64, size)
            self.assertEqual(0, rows[0][0][3], size)
            self.assertEqual(navy, rows[size // 16][size // 2], size)

    def test_desktop_entries(self):
        prefix = self.install()
        menu = os.path.join(prefix, "share/applications/brimday.desktop")
        autostart = os.path.join(prefix, "share/brimday/autostart/brimday.desktop")
        r = run(["desktop-file-validate", menu, autostart])
        self.assertEqual("", r.stdout + r.stderr)
        launcher = os.path.join(prefix, "bin/brimday-launch")
        editor = os.path.join(prefix, "bin/brimday-editor")
        # The menu entry opens the event window; login runs the check, with
        # its syncs.
        for path, program, args in ((menu, editor, ""), (autostart, launcher, " --login")):
            keys = read_entry(path)
            self.assertEqual("Application", keys["Type"], path)
            self.assertEqual("Brimday", keys["Name"], path)
            self.assertEqual(program + args, keys["Exec"], path)
            self.assertEqual(program, keys["TryExec"], path)
            self.assertEqual("brimday", keys["Icon"], path)
            self.assertEqual("false", keys["Terminal"], path)
            self.assertNotIn("Hidden", keys, path)
        self.assertEqual("Utility;", read_entry(menu)["Categories"])
        # The menu entry's "Check now" runs the check as login does.
        self.assertEqual("check-now;", read_entry(menu)["Actions"])
        action = read_entry(menu, "Desktop Action check-now")
        self.assertEqual({"Name": "Check now", "Exec": launcher}, action)
        self.assertNotIn("Actions", read_entry(autostart))

        # A prefix with characters the Exec rules reserve is quoted.
        odd = os.path.join(self.tmp, "my apps%")
        run(["cmake", "--install", BUILD, "--prefix", odd])
        entry = os.path.join(odd, "share/applications/brimday.desktop")
        run(["desktop-file-validate", entry])
        self.assertEqual('"' + odd.replace("%", "%%") + '/bin/brimday-editor"',
                         read_entry(entry)["Exec"])
        self.assertEqual(odd + "/bin/brimday-editor", read_entry(entry)["TryExec"])
        self.assertEqual('"' + odd.replace("%", "%%") + '/bin/brimday-launch"',
                         read_entry(entry, "Desktop Action check-now")["Exec"])

    def launcher_with_stub(self):
        """The launcher in a bin folder of its own, beside a stub brimday that
        writes its folder and arguments to a record file."""
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        launcher = os.path.join(bin_dir, "brimday-launch")
        shutil.copy(os.path.join(SOURCE, "packaging/brimday-launch"), launcher)
        record = os.path.join(self.tmp, "ran")
        stub = os.path.join(bin_dir, "brimday")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\n{{ pwd; echo "$#"; }} > "{record}"\nexit 7\n')
        os.chmod(stub, 0o755)
        return launcher, record

    def test_launcher(self):
        launcher, record = self.launcher_with_stub()
        home, env = self.home_env()
        data = os.path.join(self.tmp, "data")

        def launch(args=(), **extra):
            if os.path.exists(record):
                os.remove(record)
            return run([launcher, *args], check=False, env={**env, **extra})

        cases = [
            # (XDG_DATA_HOME or None, the folder the program runs in)
            (None, os.path.join(home, ".local/share/brimday")),
            ("", os.path.join(home, ".local/share/brimday")),
            ("relative", os.path.join(home, ".local/share/brimday")),
            (data, os.path.join(data, "brimday")),
        ]
        for xdg, folder in cases:
            with self.subTest(xdg=xdg):
                extra = {} if xdg is None else {"XDG_DATA_HOME": xdg}
                r = launch(**extra)
                # The status is the program's.
                self.assertEqual(7, r.returncode, r.stderr)
                with open(record) as f:
                    self.assertEqual(f"{folder}\n0\n", f.read())
                self.assertEqual(0o700, os.stat(folder).st_mode & 0o777)
        self.assertEqual(0o700, os.stat(os.path.join(home, ".local")).st_mode & 0o777)

        # An existing folder keeps its mode and contents.
        os.chmod(os.path.join(data, "brimday"), 0o750)
        with open(os.path.join(data, "brimday/Events.Dat"), "w") as f:
            f.write("mine")
        self.assertEqual(7, launch(XDG_DATA_HOME=data).returncode)
        self.assertEqual(0o750, os.stat(os.path.join(data, "brimday")).st_mode & 0o777)
        with open(os.path.join(data, "brimday/Events.Dat")) as f:
            self.assertEqual("mine", f.read())

        # Found through PATH, by a relative path or through a link, the
        # launcher still runs the program beside it.
        bin_dir = os.path.dirname(launcher)
        link = os.path.join(self.tmp, "link-to-launch")
        os.symlink(launcher, link)
        for how, args, cwd, path in [
            ("PATH", ["brimday-launch"], None, bin_dir + ":/usr/bin:/bin"),
            ("relative", ["bin/brimday-launch"], self.tmp, env["PATH"]),
            ("dot", ["./brimday-launch"], bin_dir, env["PATH"]),
            ("link", ["./link-to-launch"], self.tmp, env["PATH"]),
        ]:
            with self.subTest(how=how):
                os.remove(record)
                r = run(args, check=False, cwd=cwd, env={**env, "PATH": path})
                self.assertEqual(7, r.returncode, r.stderr)
                self.assertTrue(os.path.exists(record))

        # Failures: nothing runs, and the reason is told.
        blocked = os.path.join(self.tmp, "blocked")
        with open(blocked, "w") as f:
            f.write("x")
        failures = [
            (["--help"], {}, 2, "brimday-launch: takes no arguments"),
            ([], {"XDG_DATA_HOME": blocked}, 1, "brimday-launch: cannot create the folder"),
            ([], {"HOME": ""}, 1, "brimday-launch: cannot find your data folder"),
        ]
        for args, extra, status, message in failures:
            with self.subTest(args=args, env=extra):
                r = launch(args, **extra)
                self.assertEqual(status, r.returncode)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(record))

    def test_launcher_sync(self):
        """With --sync (the daily check's service) and --login (the login's
        start) the launcher syncs before the check when sync is set up, and
        after it when the check changed the file or the first sync did not
        succeed; a failed or stopped sync is reported and the check runs all
        the same. Stand-ins for brimday, brimday-events and timeout log each
        call, in order, to one file."""
        launcher, record = self.launcher_with_stub()
        home, env = self.home_env()
        bin_dir = os.path.dirname(launcher)
        calls = os.path.join(self.tmp, "calls")
        events = os.path.join(bin_dir, "brimday-events")
        folder = os.path.join(home, ".local/share/brimday")
        # The check's stand-in: logs itself, changes the file when asked to,
        # and exits with 7, which the launcher passes on.
        with open(os.path.join(bin_dir, "brimday"), "w") as f:
            f.write(f'#!/bin/sh\necho check >> "{calls}"\n'
                    f'[ ! -e "{self.tmp}/check-changes" ] || echo moved >> Events.Dat\n'
                    'exit 7\n')
        # timeout's stand-in logs the limit it is given and stops the
        # command after one second instead.
        fake_bin = os.path.join(self.tmp, "fake-bin")
        os.makedirs(fake_bin)
        with open(os.path.join(fake_bin, "timeout"), "w") as f:
            f.write(f'#!/bin/sh\necho "timeout $1 $2 $3" >> "{calls}"\nshift 3\n'
                    'exec /usr/bin/timeout -k 1 1 "$@"\n')
        os.chmod(os.path.join(fake_bin, "timeout"), 0o755)
        env["PATH"] = fake_bin + ":" + env["PATH"]

        def stub_events(script):
            """brimday-events: logs its folder and arguments, then script."""
            with open(events, "w") as f:
                f.write(f'#!/bin/sh\necho "$(pwd): $*" >> "{calls}"\n{script}\n')
            os.chmod(events, 0o755)

        def launch(*args, check_changes=False):
            for path in (record, calls, os.path.join(self.tmp, "check-changes")):
                if os.path.exists(path):
                    os.remove(path)
            if check_changes:
                open(os.path.join(self.tmp, "check-changes"), "w").close()
            r = run([launcher, *args], check=False, env=env)
            with open(calls) as f:
                return r, f.read().splitlines()

        sync = f"{folder}: sync --if-set-up"
        refused = 'echo "brimday-events: cannot reach cal.example.org: Connection refused" >&2; exit 1'
        cases = [
            # (option, the first limit, the companion's script, whether the
            # check changes the file, the calls, what the launcher says)
            ("--sync", "300", "exit 0", True,
             ["timeout -k 10 300", sync, "check", "timeout -k 10 300", sync], ""),
            ("--login", "20", "exit 0", True,
             ["timeout -k 10 20", sync, "check", "timeout -k 10 300", sync], ""),
            # Nothing changed: no second sync.
            ("--sync", "300", "exit 0", False, ["timeout -k 10 300", sync, "check"], ""),
            ("--login", "20", "exit 0", False, ["timeout -k 10 20", sync, "check"], ""),
            # A failed first sync: the check all the same, and another try
            # once it has ended.
            ("--sync", "300", refused, False,
             ["timeout -k 10 300", sync, "check", "timeout -k 10 300", sync],
             "brimday-events: cannot reach cal.example.org: Connection refused\n"
             "brimday-launch: the sync failed (status 1); the check runs all the same\n"
             "brimday-events: cannot reach cal.example.org: Connection refused\n"
             "brimday-launch: the sync after the check failed (status 1); the next sync sends "
             "the changes\n"),
            # A sync that hangs is stopped, and the check starts.
            ("--sync", "300", "exec sleep 600", False,
             ["timeout -k 10 300", sync, "check", "timeout -k 10 300", sync],
             "brimday-launch: the sync took longer than five minutes and was stopped; the check "
             "runs all the same\n"
             "brimday-launch: the sync after the check took longer than five minutes and was "
             "stopped; the next sync sends the changes\n"),
            ("--login", "20", "exec sleep 600", False,
             ["timeout -k 10 20", sync, "check", "timeout -k 10 300", sync],
             "brimday-launch: the sync took longer than 20 seconds and was stopped; the check "
             "runs all the same\n"
             "brimday-launch: the sync after the check took longer than five minutes and was "
             "stopped; the next sync sends the changes\n"),
        ]
        for option, limit, script, changes, expected, said in cases:
            with self.subTest(option=option, script=script, changes=changes):
                stub_events(script)
                r, logged = launch(option, check_changes=changes)
                self.assertEqual(7, r.returncode, r.stderr)
                self.assertEqual(expected, logged)
                self.assertEqual(said, r.stderr)

        # Beside a file with repeats by a rule, the step runs before and after
        # every check, Check now's too; one that fails is told, and the check
        # runs all the same.
        sidecar = os.path.join(folder, "Events.Dat.ics")
        open(sidecar, "w").close()
        step = f"{folder}: --file Events.Dat step"
        stub_events("exit 0")
        r, logged = launch("--sync")
        self.assertEqual(7, r.returncode, r.stderr)
        self.assertEqual(["timeout -k 10 300", sync, step, "check", step], logged)
        self.assertEqual("", r.stderr)
        stub_events('[ "$3" != step ] || exit 1')
        r, logged = launch()
        self.assertEqual(7, r.returncode, r.stderr)
        self.assertEqual([step, "check", step], logged)
        self.assertEqual("brimday-launch: moving repeating events on before the check failed "
                         "(status 1); the check runs all the same\n"
                         "brimday-launch: moving repeating events on after the check failed "
                         "(status 1); the next check moves them on\n", r.stderr)
        os.remove(sidecar)

        # A companion that cannot run at all stops nothing either.
        os.remove(events)
        r, logged = launch("--sync")
        self.assertEqual(7, r.returncode, r.stderr)
        self.assertIn("check", logged)
        self.assertIn("brimday-launch: the sync failed (status 127); the check runs all the same",
                      r.stderr)

        # Without --sync or --login (Check now) nothing syncs, and without
        # repeats by a rule only the check runs.
        stub_events("exit 0")
        r, logged = launch()
        self.assertEqual(7, r.returncode)
        self.assertEqual(["check"], logged)
        for args in (["--sync", "x"], ["--login", "--sync"]):
            with self.subTest(args=args):
                open(calls, "w").close()
                r = run([launcher, *args], check=False, env=env)
                self.assertEqual(2, r.returncode)
                self.assertIn("brimday-launch: takes no arguments but --sync or --login", r.stderr)
                with open(calls) as f:
                    self.assertEqual("", f.read())

    def test_autostart(self):
        prefix = self.install()
        tool = os.path.join(prefix, "bin/brimday-autostart")
        home, env = self.home_env()
        mine = os.path.join(home, ".config/autostart/brimday.desktop")
        with open(os.path.join(prefix, "share/brimday/autostart/brimday.desktop")) as f:
            installed = f.read()

        def autostart(command, **extra):
            return run([tool, command], check=False, env={**env, **extra})

        def login(**extra):
            r = autostart("status", **extra)
            self.assertEqual(0, r.returncode, r.stderr)
            lines = r.stdout.splitlines()
            self.assertEqual(3, len(lines), r.stdout)
            self.assertTrue(lines[1].startswith("daily: "), r.stdout)
            self.assertTrue(lines[2].startswith("sync: "), r.stdout)
            return lines[0]

        self.assertEqual("at login: disabled", login())
        r = autostart("enable")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn(mine, r.stdout)
        with open(mine) as f:
            self.assertEqual(installed, f.read())
        self.assertEqual(0o644, os.stat(mine).st_mode & 0o777)
        self.assertEqual(0o700, os.stat(os.path.dirname(mine)).st_mode & 0o777)
        self.assertEqual(f"at login: enabled ({mine})", login())
        self.assertEqual(0, autostart("enable").returncode)  # again: no harm
        self.assertEqual(["brimday.desktop"], os.listdir(os.path.dirname(mine)))

        # An entry an earlier version copied starts the check without its
        # syncs: status says so, and enable brings them.
        with open(mine, "w") as f:
            f.write(installed.replace(" --login\n", "\n"))
        self.assertEqual(f"at login: enabled ({mine}), without the syncs; brimday-autostart "
                         "enable brings them", login())
        self.assertEqual(0, autostart("enable").returncode)
        self.assertEqual(f"at login: enabled ({mine})", login())

        # The syncs are there once sync is set up (its setup file is there).
        def sync_line():
            return autostart("status").stdout.splitlines()[2]
        self.assertEqual("sync: not set up (brimday-events sync setup)", sync_line())
        os.makedirs(os.path.join(home, ".config/brimday"))
        with open(os.path.join(home, ".config/brimday/sync.conf"), "w") as f:
            f.write("url=https://cal.example.org/\n")
        self.assertEqual("sync: set up; the login's and the daily check sync before the check, "
                         "and after it when it changed the events", sync_line())
        self.assertEqual(0, autostart("disable").returncode)
        self.assertFalse(os.path.exists(mine))
        self.assertEqual("at login: disabled", login())
        self.assertEqual(0, autostart("disable").returncode)  # already off

        # XDG_CONFIG_HOME moves the user's folder.
        config = os.path.join(self.tmp, "config")
        self.assertEqual(0, autostart("enable", XDG_CONFIG_HOME=config).returncode)
        self.assertTrue(os.path.isfile(os.path.join(config, "autostart/brimday.desktop")))

        # An entry installed for every user is turned off for this user alone.
        system = os.path.join(self.tmp, "xdg")
        os.makedirs(os.path.join(system, "autostart"))
        shutil.copy(os.path.join(prefix, "share/brimday/autostart/brimday.desktop"),
                    os.path.join(system, "autostart"))
        dirs = "/nonexistent:" + system
        self.assertEqual("at login: enabled for every user", login(XDG_CONFIG_DIRS=dirs))
        self.assertEqual(0, autostart("disable", XDG_CONFIG_DIRS=dirs).returncode)
        self.assertEqual("true", read_entry(mine)["Hidden"])
        run(["desktop-file-validate", mine])
        self.assertEqual("at login: disabled", login(XDG_CONFIG_DIRS=dirs))
        self.assertEqual(0, autostart("enable", XDG_CONFIG_DIRS=dirs).returncode)
        self.assertNotIn("Hidden", read_entry(mine))

        for bad in ([""], ["on"], ["status", "now"], ["disable", "--daily"], ["enable", "--weekly"],
                    ["enable", "--daily", "07:30", "x"]):
            r = run([tool, *bad], check=False, env=env)
            self.assertEqual(2, r.returncode, bad)
            self.assertIn("usage: brimday-autostart enable [--daily [HH:MM]] | disable | status",
                          r.stderr, bad)

    def fake_systemctl(self):
        """A bin folder whose systemctl stands in for a user manager: it logs
        each call, keeps the timer's enabled state in a file, and has no
        manager when FAKE_NO_MANAGER is set, no timer when FAKE_NO_UNIT is."""
        bin_dir = os.path.join(self.tmp, "fake-bin")
        os.makedirs(bin_dir)
        log, state = os.path.join(self.tmp, "systemctl.log"), os.path.join(self.tmp, "enabled")
        with open(os.path.join(bin_dir, "systemctl"), "w") as f:
            f.write(f"""#!/bin/sh
echo "$*" >> "{log}"
[ "$1" = --user ] || exit 9
[ -z "${{FAKE_NO_MANAGER:-}}" ] || exit 1
shift
case $1 in
  show-environment | daemon-reload) ;;
  enable) [ -z "${{FAKE_NO_UNIT:-}}" ] && touch "{state}" ;;
  restart) [ -e "{state}" ] ;;
  disable) rm -f "{state}" ;;
  is-enabled) [ -e "{state}" ] ;;
  *) exit 9 ;;
esac
""")
        os.chmod(os.path.join(bin_dir, "systemctl"), 0o755)
        return bin_dir, log, state

    def test_daily_check(self):
        prefix = self.install()
        tool = os.path.join(prefix, "bin/brimday-autostart")
        fake_bin, log, state = self.fake_systemctl()
        config = os.path.join(self.tmp, "config")
        home, env = self.home_env(XDG_CONFIG_HOME=config, PATH=fake_bin + ":/usr/bin:/bin")
        mine = os.path.join(config, "autostart/brimday.desktop")
        dropin_dir = os.path.join(config, "systemd/user/brimday.timer.d")
        dropin = os.path.join(dropin_dir, "time.conf")

        def autostart(*args, **extra):
            return run([tool, *args], check=False, env={**env, **extra})

        def dropin_time():
            """The time the drop-in sets, checked as systemd reads it."""
            with open(dropin) as f:
                lines = [line for line in f.read().splitlines() if not line.startswith("#")]
            self.assertEqual(["[Timer]", "OnCalendar="], lines[:2])  # replaces, not adds
            self.assertEqual(3, len(lines), lines)
            self.assertEqual(0o644, os.stat(dropin).st_mode & 0o777)
            return lines[2]

        self.assertEqual("at login: disabled\ndaily: disabled\n" + NO_SYNC, autostart("status").stdout)
        os.remove(log)
        r = autostart("enable", "--daily", "07:30")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn("every day at 07:30", r.stdout)
        self.assertEqual("OnCalendar=*-*-* 07:30:00", dropin_time())
        self.assertTrue(os.path.isfile(mine))
        with open(log) as f:
            calls = f.read().splitlines()
        self.assertEqual(["--user show-environment", "--user daemon-reload",
                          "--user enable --quiet brimday.timer", "--user restart brimday.timer"],
                         calls)
        self.assertEqual(f"at login: enabled ({mine})\ndaily: enabled, at 07:30\n" + NO_SYNC,
                         autostart("status").stdout)

        cases = [
            # (the time given, the drop-in's line or None for no drop-in, status)
            ("7:05", "OnCalendar=*-*-* 07:05:00", "07:05"),
            ("23:59", "OnCalendar=*-*-* 23:59:00", "23:59"),
            ("00:00", "OnCalendar=*-*-* 00:00:00", "00:00"),
            (None, None, "09:00"),  # no time: the timer's own
        ]
        for time, line, shown in cases:
            with self.subTest(time=time):
                r = autostart("enable", "--daily", *([time] if time else []))
                self.assertEqual(0, r.returncode, r.stderr)
                if line:
                    self.assertEqual(line, dropin_time())
                else:
                    self.assertFalse(os.path.exists(dropin))
                self.assertEqual(f"daily: enabled, at {shown}",
                                 autostart("status").stdout.splitlines()[1])

        # disable turns both off and leaves no drop-in behind.
        self.assertEqual(0, autostart("enable", "--daily", "07:30").returncode)
        r = autostart("disable")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertFalse(os.path.exists(state))
        self.assertFalse(os.path.exists(dropin_dir))
        self.assertFalse(os.path.exists(mine))
        self.assertEqual("at login: disabled\ndaily: disabled\n" + NO_SYNC, autostart("status").stdout)

        # A bad time changes nothing at all.
        for bad in ("24:00", "7:3", "07:60", "0730", "-1:00", "noon", ""):
            with self.subTest(bad=bad):
                r = autostart("enable", "--daily", bad)
                self.assertEqual(2, r.returncode)
                self.assertIn(f"brimday-autostart: bad time '{bad}': give HH:MM", r.stderr)
                self.assertFalse(os.path.exists(mine))
                self.assertFalse(os.path.exists(dropin_dir))

        # A timer the user manager does not know (removed package) is reported.
        r = autostart("enable", "--daily", "07:30", FAKE_NO_UNIT="1")
        self.assertEqual(1, r.returncode)
        self.assertIn("brimday-autostart: cannot turn on the daily check (brimday.timer)", r.stderr)
        self.assertEqual(0, autostart("disable").returncode)

        # No user manager, the fake's or the real systemctl's without a session
        # bus: said so, and the login start still works.
        for name, extra in [("fake", {"FAKE_NO_MANAGER": "1"}), ("real", {"PATH": "/usr/bin:/bin"})]:
            with self.subTest(manager=name):
                r = autostart("enable", "--daily", "07:30", **extra)
                self.assertEqual(1, r.returncode)
                self.assertIn("brimday-autostart: there is no systemd user manager here, so no "
                              "daily check; Brimday still starts at your logins", r.stderr)
                self.assertTrue(os.path.isfile(mine))
                self.assertFalse(os.path.exists(dropin_dir))
                self.assertEqual(f"at login: enabled ({mine})\n"
                                 "daily: not available (no systemd user manager)\n" + NO_SYNC,
                                 autostart("status", **extra).stdout)
                self.assertEqual(0, autostart("disable", **extra).returncode)
                self.assertFalse(os.path.exists(mine))

    def test_systemd_units(self):
        for folder in ("prefix", "my apps%$"):
            with self.subTest(prefix=folder):
                prefix = os.path.join(self.tmp, folder)
                run(["cmake", "--install", BUILD, "--prefix", prefix])
                units = os.path.join(prefix, "lib/systemd/user")
                service = os.path.join(units, "brimday.service")
                timer = os.path.join(units, "brimday.timer")
                # verify checks the keys and that ExecStart's program is there.
                r = run(["systemd-analyze", "--user", "--man=no", "verify", service, timer],
                        check=False, env={"PATH": "/usr/bin:/bin", "HOME": self.tmp,
                                          "XDG_RUNTIME_DIR": self.tmp})
                self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                self.assertEqual("", r.stdout + r.stderr)
                keys = read_unit(service)
                launcher = os.path.join(prefix, "bin/brimday-launch")
                # The daily check syncs first (when sync is set up).
                if folder == "prefix":
                    self.assertEqual(launcher + " --sync", keys["ExecStart"])
                else:
                    self.assertEqual('"' + launcher.replace("%", "%%") + '" --sync',
                                     keys["ExecStart"])
                self.assertEqual("oneshot", keys["Type"])
                self.assertEqual("3", keys["SuccessExitStatus"])
                self.assertEqual("graphical-session.target", keys["PartOf"])
                self.assertEqual("graphical-session.target", keys["After"])
                self.assertEqual(["|DISPLAY", "|WAYLAND_DISPLAY"], keys["ConditionEnvironment*"])
                keys = read_unit(timer)
                self.assertEqual("*-*-* 09:00:00", keys["OnCalendar"])
                self.assertEqual("true", keys["Persistent"])
                self.assertEqual("timers.target", keys["WantedBy"])


class PackageTest(PackageChecks, unittest.TestCase):
    """The Debian package, built once by test_package_build into BRIMDAY_PACKAGE_DIR
    (CTest runs it first) and looked at by the other tests."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="brimday-package-test.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def deb(self):
        debs = [n for n in os.listdir(PACKAGE_DIR) if n.endswith(".deb")]
        self.assertEqual(1, len(debs), os.listdir(PACKAGE_DIR))
        return os.path.join(PACKAGE_DIR, debs[0])

    def test_package_build(self):
        shutil.rmtree(PACKAGE_DIR, True)
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", PACKAGE_DIR])
        self.assertTrue(os.path.basename(self.deb()).startswith(f"brimday_{VERSION}-1_"))

    def test_package_control(self):
        info = run(["dpkg-deb", "--info", self.deb()]).stdout
        fields = dict(re.findall(r"^ (\w[\w-]*): (.*)$", info, re.M))
        self.assertEqual("brimday", fields["Package"])
        self.assertEqual(f"{VERSION}-1", fields["Version"])
        self.assertEqual("utils", fields["Section"])
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        self.assertRegex(fields["Homepage"], r"^https://")
        depends = [d.split()[0] for d in fields["Depends"].split(", ")]
        for needed in ("fonts-liberation", "libfltk1.3", "libstdc++6", "libc6", "libsecret-1-0"):
            self.assertIn(needed, depends)
        # The long description: a few lines of prose under the summary.
        long_part = info[info.index(" Description: "):].splitlines()[1:]
        long_part = [line for line in long_part if line.startswith("  ")]
        self.assertGreaterEqual(len(long_part), 3, info)
        self.assertTrue(all(len(line) <= 80 for line in long_part), long_part)

    def test_package_contents(self):
        deb = self.deb()
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        listed = sorted(line.split()[-1][len("./usr/"):] for line in contents.splitlines()
                        if not line.startswith("d"))
        self.assertEqual(FILES, listed)
        for line in contents.splitlines():
            self.assertIn(" root/root ", line)

        root = os.path.join(self.tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        usr = os.path.join(root, "usr")
        # Stripped, no compiler stamp, and built hardened: full RELRO and
        # fortified libc calls.
        binaries = [p for p in PROGRAMS + MODULES if is_elf(os.path.join(usr, p))]
        self.assertIn("bin/brimday", binaries)
        self.assertIn(MODULES[1], binaries)
        for program in binaries:
            path = os.path.join(usr, program)
            sections = run(["readelf", "-S", "-W", path]).stdout
            for gone in (".comment", ".symtab", ".debug_info"):
                self.assertNotIn(f" {gone} ", sections, program)
            self.assertIn("GNU_RELRO", run(["readelf", "-l", "-W", path]).stdout, program)
            self.assertRegex(run(["readelf", "-d", "-W", path]).stdout, r"\(FLAGS\)\s+BIND_NOW\b")
            self.assertRegex(run(["readelf", "--dyn-syms", "-W", path]).stdout, r"__\w+_chk\b")
        self.check_man_pages(os.path.join(usr, "share/man/man1"))
        self.check_docs(os.path.join(usr, "share/doc/brimday"))

        r = run([os.path.join(usr, "bin/brimday-events"), "--version"], env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(f"brimday-events {VERSION}\n", r.stdout)
        for entry, program, args in (
                ("share/applications/brimday.desktop", "/usr/bin/brimday-editor", ""),
                ("share/brimday/autostart/brimday.desktop", "/usr/bin/brimday-launch", " --login")):
            keys = read_entry(os.path.join(usr, entry))
            self.assertEqual(program + args, keys["Exec"], entry)
            self.assertEqual(program, keys["TryExec"], entry)
        self.assertEqual("/usr/bin/brimday-launch",
                         read_entry(os.path.join(usr, "share/applications/brimday.desktop"),
                                    "Desktop Action check-now")["Exec"])
        self.assertEqual("/usr/bin/brimday-launch --sync",
                         read_unit(os.path.join(usr, "lib/systemd/user/brimday.service"))["ExecStart"])

        # The packaged tool works on the user's folder, the launcher's, also
        # when run in the home folder.
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
        r = run([os.path.join(usr, "bin/brimday-events"), "add", "2099-06-20",
                 "--warn", "7", "--once", "Dentist"], env=env, cwd=home)
        self.assertEqual("added event 1: once, Saturday 06/20/99\n", r.stdout)
        self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/brimday/Events.Dat")))
        self.assertFalse(os.path.exists(os.path.join(home, "Events.Dat")))
        r = run([os.path.join(usr, "bin/brimday-events"), "list", "--plain"], env=env, cwd=home)
        self.assertEqual("1\t2099-06-20\t7\tonce\tno\tDentist\n", r.stdout)
        self.check_modules(usr)

    def test_lintian(self):
        r = run(["lintian", "--allow-root", "--display-level", ">=pedantic", "--display-experimental",
                 "--show-overrides", "--tag-display-limit", "0", self.deb()], check=False)
        tags = re.findall(r"^([EWIPX]): brimday(?: \w+)?: (\S+)(.*)$", r.stdout, re.M)
        problems = [f"{kind}: {tag}{rest}" for kind, tag, rest in tags
                    if kind in "EW" or tag not in LINTIAN_KEPT]
        self.assertEqual([], problems, r.stdout + r.stderr)
        self.assertIn(r.returncode, (0, 1), r.stdout + r.stderr)
        for kind, tag, rest in tags:
            print(f"kept {kind}: {tag}{rest} ({LINTIAN_KEPT[tag]})")
        # Overridden by the package's own overrides file, which says why.
        print("".join(re.findall(r"^O: .*\n", r.stdout, re.M)), end="")


if __name__ == "__main__":
    unittest.main(verbosity=2)

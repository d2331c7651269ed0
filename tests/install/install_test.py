#!/usr/bin/env python3
"""Installing Brimday: each test installs the real build into a fresh
temporary prefix (or builds the Debian package) and looks at the result.

Run by CTest with BRIMDAY_BUILD_DIR, BRIMDAY_SOURCE_DIR and BRIMDAY_VERSION set;
one test method per CTest test: install_test.py InstallTest.test_launcher
"""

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

BUILD = os.environ["BRIMDAY_BUILD_DIR"]
SOURCE = os.environ["BRIMDAY_SOURCE_DIR"]
VERSION = os.environ["BRIMDAY_VERSION"]

PROGRAMS = ["bin/brimday", "bin/brimday-autostart", "bin/brimday-events", "bin/brimday-launch"]
FILES = sorted(PROGRAMS + [
    "share/applications/brimday.desktop",
    "share/brimday/autostart/brimday.desktop",
    "share/icons/hicolor/16x16/apps/brimday.png",
    "share/icons/hicolor/32x32/apps/brimday.png",
    "share/icons/hicolor/48x48/apps/brimday.png",
    "share/man/man1/brimday-autostart.1",
    "share/man/man1/brimday-events.1",
    "share/man/man1/brimday-launch.1",
    "share/man/man1/brimday.1",
])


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


def read_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    for line in lines[1:]:
        if line and not line.startswith("#"):
            key, _, value = line.partition("=")
            keys[key] = value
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
    with open(os.path.join(SOURCE, "ui/pictures.cc"), encoding="utf-8") as f:
        text = f.read()
    array = text[text.index("kProgramPicture[] = {"):]
    strings = re.findall(r'"([^"]*)"', array[:array.index("};")])
    width, height, colours, _ = map(int, strings[0].split())
    palette = {s[0]: int(s.split("#")[1], 16) for s in strings[1:1 + colours]}
    rows = strings[1 + colours:1 + colours + height]
    return [[((palette[ch] >> 16) & 255, (palette[ch] >> 8) & 255, palette[ch] & 255)
             for ch in row[:width]] for row in rows]


class InstallTest(unittest.TestCase):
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
        for page in ["brimday.1", "brimday-events.1"]:
            r = run(["man", "-l", os.path.join(prefix, "share/man/man1", page)],
                    env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80"})
            self.assertIn("SEE ALSO", r.stdout, page)
        # The launcher's and autostart's pages are those of brimday(1).
        for page in ["brimday-launch.1", "brimday-autostart.1"]:
            with open(os.path.join(prefix, "share/man/man1", page)) as f:
                self.assertEqual(".so man1/brimday.1\n", f.read())
        r = run([os.path.join(prefix, "bin/brimday-events"), "--version"])
        self.assertEqual(f"brimday-events {VERSION}\n", r.stdout)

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

    def test_desktop_entries(self):
        prefix = self.install()
        menu = os.path.join(prefix, "share/applications/brimday.desktop")
        autostart = os.path.join(prefix, "share/brimday/autostart/brimday.desktop")
        r = run(["desktop-file-validate", menu, autostart])
        self.assertEqual("", r.stdout + r.stderr)
        launcher = os.path.join(prefix, "bin/brimday-launch")
        for path in (menu, autostart):
            keys = read_entry(path)
            self.assertEqual("Application", keys["Type"], path)
            self.assertEqual("Brimday", keys["Name"], path)
            self.assertEqual(launcher, keys["Exec"], path)
            self.assertEqual("brimday", keys["Icon"], path)
            self.assertEqual("false", keys["Terminal"], path)
            self.assertNotIn("Hidden", keys, path)
        self.assertEqual("Utility;", read_entry(menu)["Categories"])

        # A prefix with characters the Exec rules reserve is quoted.
        odd = os.path.join(self.tmp, "my apps%")
        run(["cmake", "--install", BUILD, "--prefix", odd])
        entry = os.path.join(odd, "share/applications/brimday.desktop")
        run(["desktop-file-validate", entry])
        self.assertEqual('"' + odd.replace("%", "%%") + '/bin/brimday-launch"',
                         read_entry(entry)["Exec"])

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
                # The launcher becomes the program: its status is the program's.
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

    def test_autostart(self):
        prefix = self.install()
        tool = os.path.join(prefix, "bin/brimday-autostart")
        home, env = self.home_env()
        mine = os.path.join(home, ".config/autostart/brimday.desktop")
        with open(os.path.join(prefix, "share/brimday/autostart/brimday.desktop")) as f:
            installed = f.read()

        def autostart(command, **extra):
            return run([tool, command], check=False, env={**env, **extra})

        self.assertEqual("disabled\n", autostart("status").stdout)
        r = autostart("enable")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn(mine, r.stdout)
        with open(mine) as f:
            self.assertEqual(installed, f.read())
        self.assertEqual(0o644, os.stat(mine).st_mode & 0o777)
        self.assertEqual(0o700, os.stat(os.path.dirname(mine)).st_mode & 0o777)
        self.assertEqual(f"enabled ({mine})\n", autostart("status").stdout)
        self.assertEqual(0, autostart("enable").returncode)  # again: no harm
        self.assertEqual(["brimday.desktop"], os.listdir(os.path.dirname(mine)))
        self.assertEqual(0, autostart("disable").returncode)
        self.assertFalse(os.path.exists(mine))
        self.assertEqual("disabled\n", autostart("status").stdout)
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
        self.assertEqual("enabled for every user\n",
                         autostart("status", XDG_CONFIG_DIRS=dirs).stdout)
        self.assertEqual(0, autostart("disable", XDG_CONFIG_DIRS=dirs).returncode)
        self.assertEqual("true", read_entry(mine)["Hidden"])
        run(["desktop-file-validate", mine])
        self.assertEqual("disabled\n", autostart("status", XDG_CONFIG_DIRS=dirs).stdout)
        self.assertEqual(0, autostart("enable", XDG_CONFIG_DIRS=dirs).returncode)
        self.assertNotIn("Hidden", read_entry(mine))

        for bad in ("", "on"):
            r = autostart(bad)
            self.assertEqual(2, r.returncode)
            self.assertIn("usage: brimday-autostart enable|disable|status", r.stderr)

    def test_debian_package(self):
        out = os.path.join(self.tmp, "package")
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", out])
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        self.assertEqual(1, len(debs), os.listdir(out))
        deb = os.path.join(out, debs[0])
        self.assertTrue(debs[0].startswith(f"brimday_{VERSION}_"), debs[0])

        info = run(["dpkg-deb", "--info", deb]).stdout
        fields = dict(re.findall(r"^ (\w[\w-]*): (.*)$", info, re.M))
        self.assertEqual("brimday", fields["Package"])
        self.assertEqual(VERSION, fields["Version"])
        self.assertTrue(fields["Maintainer"])
        depends = [d.split()[0] for d in fields["Depends"].split(", ")]
        for needed in ("fonts-liberation", "libfltk1.3", "libstdc++6", "libc6"):
            self.assertIn(needed, depends)

        contents = run(["dpkg-deb", "--contents", deb]).stdout
        listed = sorted(line.split()[-1][len("./usr/"):] for line in contents.splitlines()
                        if not line.startswith("d"))
        self.assertEqual(FILES, listed)

        root = os.path.join(self.tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        usr = os.path.join(root, "usr")
        r = run([os.path.join(usr, "bin/brimday-events"), "--version"], env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(f"brimday-events {VERSION}\n", r.stdout)
        self.assertEqual("/usr/bin/brimday-launch",
                         read_entry(os.path.join(usr, "share/applications/brimday.desktop"))["Exec"])
        self.assertEqual("/usr/bin/brimday-launch",
                         read_entry(os.path.join(usr, "share/brimday/autostart/brimday.desktop"))["Exec"])

        # The packaged tool and launcher work together on the user's folder.
        home, env = self.home_env()
        r = run([os.path.join(usr, "bin/brimday-events"), "--data-dir", "add", "2024-06-20",
                 "--warn", "7", "--once", "Dentist"], env=env)
        self.assertEqual("added event 1\n", r.stdout)
        self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/brimday/Events.Dat")))
        r = run([os.path.join(usr, "bin/brimday-events"), "--data-dir", "list", "--plain"], env=env)
        self.assertEqual("1\t2024-06-20\t7\tonce\tno\tDentist\n", r.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Times from exec of a program to the map of its window, seen from outside
as the X server's MapNotify for a window of a given size on the display in
$DISPLAY, read through Xlib with ctypes. Shared by the start-up benchmarks."""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


class MapWatch:
    """The root window's MapNotify events, through Xlib."""

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("%s: no X display" % os.path.basename(sys.argv[0]))
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display),
                         SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(self.display)
        self.fd = x11.XConnectionNumber(self.display)
        self.event = (ctypes.c_byte * 192)()

    def drain(self):
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, self.event)

    def time_to_map(self, command, cwd, env, size, end=True):
        """Seconds from exec of command to the map of a window of size (None
        when it ended without one), and from exec to its exit. With end the
        program is ended once its window is mapped; else it runs to its end."""
        self.drain()
        start = time.monotonic()
        process = subprocess.Popen(command, cwd=cwd, env=env, start_new_session=True)
        mapped = None
        try:
            while mapped is None and process.poll() is None:
                if not self.x11.XPending(self.display):
                    select.select([self.fd], [], [], 0.01)
                    continue
                self.x11.XNextEvent(self.display, self.event)
                now = time.monotonic()
                if ctypes.c_int.from_buffer(self.event).value != MAP_NOTIFY:
                    continue
                window = ctypes.c_ulong.from_buffer(self.event, 40).value
                attributes = XWindowAttributes()
                if self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) \
                        and (attributes.width, attributes.height) == size:
                    mapped = now - start
        finally:
            if end and process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
            process.wait()
        return mapped, time.monotonic() - start

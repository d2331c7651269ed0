"""Timing one whole process from outside, for the companion's benchmarks."""

import os
import subprocess
import sys
import time


def timed(argv, env):
    """Wall time from start to exit and the CPU time (user and system) the
    process used, both in ms; its output goes to /dev/null. A process that
    fails ends the benchmark, naming it."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{os.path.basename(sys.argv[0])}: {' '.join(argv)} failed")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


def shell(*argv):
    """argv run by sh -c, its words passed as arguments, never as text."""
    return ["sh", "-c", '"$@"', "sh", *argv]

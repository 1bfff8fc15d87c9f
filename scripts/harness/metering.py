"""What the cost measurements share: a client started and metering, cava's configuration, a
measurement re-entering scripts/bench inside the wrappers that give it a private sound server and
display, and the spread of a figure over rounds."""

import os
import shutil
import subprocess
import sys

from .processes import stop, wait_for
from .sound import streams_of
from .window import Window

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(REPO_ROOT, "scripts", "bench")
# Measurements inside the wrappers run on Debian's own Python, whichever python3 comes first on
# the PATH: KWin's driver needs the D-Bus and GLib bindings that Debian packages for that one only.
SYSTEM_PYTHON = "/usr/bin/python3"
SETTLE_SECONDS = 2  # past a client's start-up, or a stream's


def inside(wrappers: list, measurement: str, *arguments, env: dict = None,
           capture: bool = False) -> subprocess.CompletedProcess:
    """Runs one of bench's measurements (a key of bench's INSIDE) inside the wrappers (commands
    of scripts/, from the repository's root, each wrapping the next), on Debian's own Python."""
    return subprocess.run([*wrappers, SYSTEM_PYTHON, BENCH, "--inside", measurement,
                           *map(str, arguments)],
                          env=dict(os.environ, **(env or {})), cwd=REPO_ROOT,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE if capture else None,
                          text=True, check=False)


def need(commands) -> None:
    """Exits with one line naming a command that is missing."""
    for command in sorted(commands):
        if not shutil.which(command):
            sys.exit(f"'{command}' not found: scripts/deps --test installs it")


class Metering:
    """The program started, its window shown and its record stream open; stopped on leaving."""

    def __init__(self, command: list, env: dict = None, stderr=subprocess.DEVNULL):
        self.process = subprocess.Popen(command, env=dict(os.environ, **(env or {})),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=stderr)
        try:
            self.window = Window.find(self.process)
            wait_for("the program's record stream",
                     lambda: streams_of(self.process.pid, "source-outputs") > 0)
        except BaseException:
            stop(self.process)
            raise

    @property
    def pid(self) -> int:
        return self.process.pid

    def __enter__(self) -> "Metering":
        return self

    def __exit__(self, *_) -> None:
        if self.process.poll() is None:
            stop(self.process)
            wait_for("the program's window to go", lambda: not self.window.shown())


def cava_config(path: str, *lines: str) -> str:
    """Writes cava's configuration, pulse input on the null sink's monitor, with lines of its
    own (sections and settings) before it; returns the path."""
    with open(path, "w") as out:
        out.write("\n".join([*lines, "[input]", "method = pulse", "source = nullsink.monitor", ""]))
    return path


def unsigned_zero(value: float, digits: int = 2) -> float:
    """The value rounded to digits, a value that rounds to zero as 0, never -0."""
    return round(value, digits) + 0


def signed(value: float) -> str:
    """The value with its sign, to two digits: +0.12, -0.12, +0.00."""
    return f"{unsigned_zero(value):+.2f}"


def span(values: list, digits: int = 2) -> str:
    """The range of the values, low–high."""
    low, high = (unsigned_zero(value, digits) for value in (min(values), max(values)))
    return f"{low:.{digits}f}–{high:.{digits}f}"


def load() -> str:
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])

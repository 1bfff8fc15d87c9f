"""Running commands and processes, and waiting for what they do, with a bound."""

import os
import subprocess
import sys
import time
from typing import Callable, Optional, TypeVar

T = TypeVar("T")

# What a test script exits with when it does not run inside the wrappers it needs (CTest's skip).
SKIP = 77
WRAPPERS = {"TONVALE_SOUND_SERVER": "scripts/with-soundserver",
            "DISPLAY": "scripts/with-display, scripts/with-wayland, scripts/with-kwin or "
                       "scripts/with-gnome"}


def program_to_test(doc: str, needs: tuple = ("TONVALE_SOUND_SERVER", "DISPLAY")) -> str:
    """The program a test script is given, as an absolute path. Exits 2 with the usage line (the
    docstring's third) when it is not given, and skips when a wrapper it needs is missing (a
    display: X11's or Wayland's)."""
    if len(sys.argv) != 2:
        print(doc.splitlines()[2], file=sys.stderr)
        sys.exit(2)
    present = dict(os.environ)
    if present.get("WAYLAND_DISPLAY"):
        present.setdefault("DISPLAY", present["WAYLAND_DISPLAY"])
    missing = [WRAPPERS[name] for name in needs if not present.get(name)]
    if missing:
        print(f"SKIP: needs {' and '.join(missing)}")
        sys.exit(SKIP)
    return os.path.abspath(sys.argv[1])


def run(*args: str) -> str:
    """Runs a command and returns its standard output; a failure raises with its error output."""
    done = subprocess.run(args, capture_output=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): "
                           f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout.decode(errors="replace")


def assert_running(process: subprocess.Popen, name: str = "tonvale") -> None:
    """Fails at once when the process under test has ended, rather than at a wait's bound."""
    status = process.poll()
    assert status is None, f"{name} exited early, with {status}"


def wait_for(what: str, probe: Callable[[], T], timeout: float = 60, interval: float = 0.2) -> T:
    """Calls probe until it returns something true, and returns that; raises after timeout seconds.

    The bound is generous on purpose: it only ends a wait that would never succeed."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout:g} s for {what}")
        time.sleep(interval)


def stop(process: subprocess.Popen, grace: float = 2) -> Optional[int]:
    """Ends a process of ours: SIGTERM, up to grace seconds to go, then SIGKILL; reaps it and
    gives its exit status."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
    return process.wait()


def vanishing(look: Callable[[], T]) -> Optional[T]:
    """What look finds out about a window, or None when the window went while it looked (a
    command that asked about it failed)."""
    try:
        return look()
    except (RuntimeError, subprocess.CalledProcessError):
        return None


def proc_stat(pid: int) -> list:
    """/proc/PID/stat's fields after the command's name (state first), and the name."""
    with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
        text = stat.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    return [name, *text[text.rindex(")") + 2:].split()]


def parent_of(pid: int) -> int:
    return int(proc_stat(pid)[2])


def process_table() -> dict:
    """Every process's command name and parent, by pid."""
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = proc_stat(int(entry))
            except (OSError, ValueError):
                continue  # gone meanwhile
            table[int(entry)] = (fields[0], int(fields[2]))
    return table


def children_named(parent: int, name: str) -> list:
    """The children of parent whose command name is name."""
    return [pid for pid, entry in process_table().items() if entry == (name, parent)]

"""bench memory-cost [--rounds N] PROGRAM...

What each program holds in memory and how long it takes to show its window, side by side (for
instance a build before a change and one after), on a private PulseAudio and X display.

Start-up: N rounds (default 5), the programs in turn in each, each timed from its launch until its
window is shown (a visible window titled "Tonvale"); the medians. Memory, with a 440 Hz tone at
half of full scale playing into the null sink: after 10 s of metering it with no file opened, and
again once a file opened through the open dialog has played for 5 s, the resident memory (VmRSS,
and its RssAnon and RssFile, from /proc/PID/status) and the shared libraries mapped (distinct .so
files in /proc/PID/maps). The goal while metering with no file opened: at most 40 MB (38.1 MiB)
resident and at most 100 shared libraries.
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from .desktops import display
from .metering import Metering, inside
from .processes import run, stop, wait_for
from .sound import Playback, streams_of

METERING_SECONDS = 10
PLAYING_SECONDS = 5


def window_shown() -> bool:
    return bool(display().visible_windows("^Tonvale$"))


def start_up_seconds(program: str) -> float:
    began = time.monotonic()
    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for("the window", window_shown, interval=0.01)
    seconds = time.monotonic() - began
    stop(process)
    wait_for("the window to go", lambda: not window_shown())
    return seconds


def memory(pid: int) -> str:
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.split(":", 1) for line in status if ":" in line)
    mib = {key: int(fields[key].split()[0]) / 1024 for key in ("VmRSS", "RssAnon", "RssFile")}
    with open(f"/proc/{pid}/maps") as maps:
        libraries = {line.split()[5] for line in maps
                     if len(line.split()) >= 6 and re.search(r"\.so(\.|$)", line.split()[5])}
    return (f"{mib['VmRSS']:.1f} MiB resident (anonymous {mib['RssAnon']:.1f}, "
            f"file-backed {mib['RssFile']:.1f}), {len(libraries)} shared libraries mapped")


def measure_memory(program: str, media: str) -> None:
    with Metering([program]) as metering:
        time.sleep(METERING_SECONDS)
        print(f"  metering, no file opened: {memory(metering.pid)} "
              "(goal: at most 38.1 MiB, 100 libraries)")
        metering.window.open_file(media)
        wait_for("the file to play", lambda: streams_of(metering.pid, "sink-inputs") > 0)
        time.sleep(PLAYING_SECONDS)
        print(f"  once a file has played:   {memory(metering.pid)}", flush=True)


def measure(rounds: str, *programs) -> None:
    """Inside a private sound server and X display: the start-up rounds, then each program's
    memory."""
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    times = {program: [] for program in programs}
    for _ in range(int(rounds)):
        for program in programs:
            times[program].append(start_up_seconds(program))
    with Playback.signal("tone 440 Hz 0.5"), \
            tempfile.TemporaryDirectory() as scratch:
        media = os.path.join(scratch, "tone.wav")
        run("sox", "-n", "-r", "48000", "-c", "2", "-b", "16", media,
            "synth", "60", "sine", "880", "vol", "0.25")
        for program in programs:
            milliseconds = sorted(round(1000 * seconds) for seconds in times[program])
            print(f"{program}\n  start-up to the window shown: median "
                  f"{1000 * statistics.median(times[program]):.0f} ms of {milliseconds}",
                  flush=True)
            measure_memory(program, media)


def main(arguments: list) -> int:
    rounds = "5"
    if arguments[:1] == ["--rounds"] and len(arguments) > 1 and arguments[1].isdigit():
        rounds, arguments = arguments[1], arguments[2:]
    if not arguments:
        sys.exit("usage: " + __doc__.splitlines()[0])
    programs = [os.path.abspath(program) for program in arguments]
    return inside(["scripts/with-soundserver", "scripts/with-display"], "memory", rounds,
                  *programs).returncode

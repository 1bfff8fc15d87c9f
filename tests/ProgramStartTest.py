#!/usr/bin/env python3
"""How the program starts, or refuses to, run as a user runs it.

Usage: ProgramStartTest.py TONVALE

Run it inside scripts/with-soundserver (CTest does); without it, it reports a skip (exit 77).
Bad input ends the program with 2 and one line on stderr, no display (or one whose platform plugin
Qt lacks) with 1 and one line, both before any window; --help and --version print and end with 0,
with or without a display. A sound server that takes the connection but does not answer (stopped)
is told apart from none at all. No case may start the window: one that does is killed at the time
limit and fails.
"""

import os
import re
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from harness.processes import program_to_test  # noqa: E402

NO_DISPLAY = "tonvale: no display to show the window on (DISPLAY is not set, " \
             "WAYLAND_DISPLAY is not set)"


def unused_display() -> str:
    number = next(n for n in range(200, 300) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    return f":{number}"


def cases(nowhere: str, compositor: str) -> list:
    """(what, options, environment changes, exit code, stdout pattern, stderr pattern). compositor
    is a socket that answers as a Wayland display does when a client connects."""
    no_server = {"PULSE_SERVER": f"unix:{nowhere}/native"}
    # A Wayland platform whose plugin is not installed, as "wayland" is without qt6-wayland.
    no_plugin = {"WAYLAND_DISPLAY": compositor, "QT_QPA_PLATFORM": "wayland-uninstalled"}
    missing = r"tonvale: the sound server has no source 'nowhere'; it has .*nullsink\.monitor.*"
    return [
        ("no display", [], {}, 1, "", re.escape(NO_DISPLAY)),
        ("a display that does not answer", [], {"DISPLAY": unused_display()}, 1, "",
         r"tonvale: no display to show the window on \(the X display :\d+ does not answer, "
         r"WAYLAND_DISPLAY is not set\)"),
        ("a Wayland display whose platform plugin Qt lacks", [], no_plugin, 1, "",
         re.escape("tonvale: no display to show the window on (Qt's platform plugin "
                   "'wayland-uninstalled' is not installed)")),
        ("an unknown option", ["--bogus"], {}, 2, "",
         re.escape("tonvale: Unknown option 'bogus'. See --help.")),
        ("Qt's own options are Qt's", ["-platform", "offscreen", "-style", "fusion", "--bogus"],
         {}, 2, "", re.escape("tonvale: Unknown option 'bogus'. See --help.")),
        ("both sources", ["--monitor", "--source", "nullsink.monitor"], {}, 2, "",
         re.escape("tonvale: --monitor and --source cannot be used together")),
        ("--monitor without a sound server", ["--monitor"], no_server, 2, "",
         re.escape("tonvale: nothing to monitor without a sound server; use --source with an "
                   "ALSA loopback device")),
        # Also with no display, as in every case here: bad input is told first.
        ("a source the server does not have", ["--source", "nowhere"], {}, 2, "", missing),
        ("a good source, but no display", ["--source", "nullsink.monitor"], {}, 1, "",
         re.escape(NO_DISPLAY)),
        ("--help without a display", ["--help"], {}, 0,
         r"(?s)Usage: .*--monitor.*--source <name>.*", ""),
        ("--version", ["--version"], {"QT_QPA_PLATFORM": "offscreen"}, 0,
         r"tonvale \d+\.\d+\.\d+\n", ""),
    ]


def stopped_server_cases() -> list:
    """As cases(), run while the server is stopped."""
    return [
        ("--monitor on a stopped server", ["--monitor"], {}, 2, "",
         re.escape("tonvale: nothing to monitor: the sound server does not answer")),
        ("--source on a stopped server", ["--source", "nullsink.monitor"], {}, 2, "",
         re.escape("tonvale: cannot check the source 'nullsink.monitor': the sound server does "
                   "not answer")),
    ]


def server_control(action: str) -> None:
    subprocess.run([os.environ["TONVALE_SOUND_SERVER_CTL"], action], check=True)


def run_case(program: str, case: tuple) -> list:
    what, options, changes, code, out_pattern, err_pattern = case
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP")}
    environment.update(changes)
    try:
        done = subprocess.run([program, *options], env=environment, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=60, text=True)
    except subprocess.TimeoutExpired:
        return [f"{what}: still running after 60 s"]
    problems = []
    if done.returncode != code:
        problems.append(f"{what}: exit code {done.returncode}, not {code}")
    if not re.fullmatch(out_pattern, done.stdout):
        problems.append(f"{what}: stdout {done.stdout!r}")
    if not re.fullmatch(err_pattern + ("\n" if err_pattern else ""), done.stderr):
        problems.append(f"{what}: stderr {done.stderr!r}")
    if not problems:
        print(f"ok: {what}")
    return problems


def main() -> int:
    program = program_to_test(__doc__, needs=("TONVALE_SOUND_SERVER",))
    with tempfile.TemporaryDirectory(prefix="tonvale-start.") as nowhere, \
            socket.socket(socket.AF_UNIX) as compositor:
        compositor.bind(os.path.join(nowhere, "wayland-0"))
        compositor.listen()
        problems = [p for case in cases(nowhere, compositor.getsockname())
                    for p in run_case(program, case)]
    server_control("stop")
    try:
        problems += [p for case in stopped_server_cases() for p in run_case(program, case)]
    finally:
        server_control("cont")
    for problem in problems:
        print(f"FAILED: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

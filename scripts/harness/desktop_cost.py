"""bench desktop-cost PROGRAM [SECONDS [ROUNDS]]

What metering costs the whole desktop: the program against cava in a terminal, on each desktop
scripts/ has a wrapper for (sway, KWin, GNOME on Wayland and GNOME with the program through
Xwayland; one whose wrapper is missing is skipped); and the program alone on each display, a
private Xvfb and a private headless sway, to set X11 against Wayland. Each desktop runs on a private PulseAudio sharing memory (as a
desktop's does), with a 440 Hz tone at half of full scale playing into the null sink. ROUNDS
(default 3) rounds, each on a fresh desktop, the desktops in turn; each round measures over
SECONDS (default 20) in per cent of one core:

  - the compositor alone (TONVALE_COMPOSITOR_PID and its children, such as Xwayland), as baseline;
  - the program metering: its CPU and what the compositor adds over the baseline;
  - cava (its own terminal output, pulse input on the null sink's monitor) in an 80x24 terminal
    instead: the terminal's and cava's CPU and what the compositor adds. foot, or Konsole on KWin
    (whose virtual output foot cannot handle). cava 0.7 draws through ncurses; Debian builds
    cava 0.10 without it, and its own output writes only the cells that changed.

On the displays alone, only the program's CPU. The two sides take turns going first.
Prints each round's figures, their ranges per desktop and the program's total against cava's
(goal: at most a third), then the program's CPU on X11 and on Wayland (sway), their medians and
Wayland's against X11's (goal: at most 10 % more).
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from typing import NamedTuple, Optional

from . import cpu
from .desktops import display
from .metering import (REPO_ROOT, SETTLE_SECONDS, Metering, cava_config, inside, load, need, signed,
                       span)
from .processes import stop, wait_for
from .sound import Playback, streams_of

GOAL = 0.33
WAYLAND_GOAL = 1.10  # the most the program's CPU on Wayland may be of its CPU on X11


class Desktop(NamedTuple):
    name: str
    wrapper: list  # the wrapper's command, from the repository's root
    platform: str  # the program's Qt platform
    terminal: Optional[str]  # a key of TERMINALS; none: the program alone, with no compositor
    prepare: list = []  # a command run inside the desktop before anything is measured


class Terminal(NamedTuple):
    command: list  # up to the command it runs
    title: str  # its window's title while it runs cava
    environment: dict = {}


X11 = "X11 (Xvfb)"
WAYLAND = "Wayland (sway)"
DESKTOPS = [
    Desktop(X11, ["scripts/with-display"], "xcb", None),
    Desktop(WAYLAND, ["scripts/with-wayland"], "wayland", None),
    # Sway would tile the terminal over the whole output: floating, it keeps its size, as elsewhere.
    Desktop("sway", ["scripts/with-wayland"], "wayland", "foot",
            ["swaymsg", "for_window [app_id=foot] floating enable"]),
    Desktop("KWin", ["scripts/with-kwin"], "wayland", "konsole"),
    Desktop("GNOME", ["scripts/with-gnome"], "wayland", "foot"),
    Desktop("GNOME, Xwayland", ["scripts/with-gnome", "--xwayland"], "xcb", "foot"),
]

TERMINALS = {
    "foot": Terminal(["foot", "--window-size-chars=80x24", "-e"], "cava"),
    # Its title names the program it runs, not the folder it runs in.
    "konsole": Terminal(["konsole", "--separate", "-p", "TerminalColumns=80",
                         "-p", "TerminalRows=24", "-p", "LocalTabTitleFormat=%n", "-e"],
                        "cava — Konsole", {"QT_QPA_PLATFORM": "wayland"}),
}


def measure_program(program: str, platform: str, seconds: float, roots: list) -> list:
    """The program's CPU and the other roots' (with their descendants) while it meters."""
    with Metering([program], {"QT_QPA_PLATFORM": platform}) as metering:
        time.sleep(SETTLE_SECONDS)
        return cpu.over_trees(seconds, [metering.pid, *roots])


def measure_cava(terminal: Terminal, seconds: float, compositor: int) -> list:
    """The terminal's and cava's CPU together, and the compositor's, while cava meters in it."""
    with tempfile.TemporaryDirectory() as home:
        config = cava_config(os.path.join(home, "cava.conf"))
        # A home of its own: the user's settings neither shape the terminal nor get written.
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("XDG_") or name == "XDG_RUNTIME_DIR"}
        environment.update(terminal.environment, HOME=home)
        process = subprocess.Popen(terminal.command + ["cava", "-p", config], env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            def cava():
                return next((pid for pid in cpu.tree(process.pid, cpu.processes())
                             if comm(pid) == "cava"), None)

            cava_pid = wait_for("cava in the terminal", cava)
            wait_for("cava's record stream", lambda: streams_of(cava_pid, "source-outputs") > 0)
            wait_for("the terminal's window", lambda: display().windows(terminal.title))
            time.sleep(SETTLE_SECONDS)
            used = cpu.over_trees(seconds, [process.pid, compositor])
        finally:
            stop(process)
        wait_for("the terminal's window to go", lambda: not display().windows(terminal.title))
    return used


def comm(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/comm") as name:
            return name.read().strip()
    except OSError:
        return ""


def measure(program: str, seconds: str, desktop_name: str, first: str) -> None:
    """Inside a private sound server and desktop: prints, as the last line, a JSON list of the
    compositor's baseline, then the program's CPU and the compositor's, then the terminal's with
    cava's and the compositor's; on a display alone only the program's CPU."""
    seconds = float(seconds)
    desktop = next(desktop for desktop in DESKTOPS if desktop.name == desktop_name)
    if desktop.prepare:
        subprocess.run(desktop.prepare, check=True, stdout=subprocess.DEVNULL)
    with Playback.signal("tone 440 Hz 0.5") as tone:
        wait_for("the tone's stream", lambda: streams_of(tone.pacat.pid, "sink-inputs") > 0)
        time.sleep(SETTLE_SECONDS)
        if desktop.terminal is None:
            figures = measure_program(program, desktop.platform, seconds, [])
        else:
            compositor = int(os.environ["TONVALE_COMPOSITOR_PID"])
            baseline = cpu.over_trees(seconds, [compositor])
            sides = {"program": lambda: measure_program(program, desktop.platform, seconds,
                                                        [compositor]),
                     "cava": lambda: measure_cava(TERMINALS[desktop.terminal], seconds,
                                                  compositor)}
            order = ["cava", "program"] if first == "cava" else ["program", "cava"]
            measured = {side: sides[side]() for side in order}
            figures = baseline + measured["program"] + measured["cava"]
    print(json.dumps(figures))


class Round(NamedTuple):
    program: float
    baseline: float = 0
    program_extra: float = 0
    cava: float = 0
    cava_extra: float = 0

    @staticmethod
    def total(client: float, extra: float) -> float:
        # Noise below the baseline counts as nothing.
        return client + max(extra, 0)

    def program_total(self) -> float:
        return self.total(self.program, self.program_extra)

    def cava_total(self) -> float:
        return self.total(self.cava, self.cava_extra)

    def ratio(self) -> float:
        return self.program_total() / self.cava_total()


def run_round(desktop: Desktop, program: str, seconds: int, cava_first: bool):
    """One round on a fresh desktop: a Round, or None when it failed (said on stderr)."""
    done = inside(["scripts/with-soundserver", *desktop.wrapper], "desktop", program, seconds,
                  desktop.name, "cava" if cava_first else "program",
                  env={"TONVALE_SOUND_SERVER_SHM": "yes"}, capture=True)
    lines = done.stdout.strip().split("\n")
    try:
        values = json.loads(lines[-1])
    except ValueError:
        values = []
    if done.returncode != 0 or len(values) != (1 if desktop.terminal is None else 5):
        print(f"  {desktop.name}: the round failed ({done.returncode})", file=sys.stderr)
        return None
    if desktop.terminal is None:
        return Round(values[0])
    return Round(values[1], values[0], values[2] - values[0], values[3], values[4] - values[0])


def print_round(desktop: Desktop, result: Round) -> None:
    if desktop.terminal is None:
        print(f"    {desktop.name}: the program alone {result.program:.2f}")
        return
    print(f"    {desktop.name} ({desktop.terminal}): compositor alone "
          f"{result.baseline:.2f}; the program {result.program:.2f} "
          f"{signed(result.program_extra)} = {result.program_total():.2f}; "
          f"{desktop.terminal} with cava {result.cava:.2f} {signed(result.cava_extra)} = "
          f"{result.cava_total():.2f}; ratio {result.ratio():.2f}")


def print_table(present: list, results: dict) -> None:
    print("  % of one core; the compositor's extra is over it alone with the tone playing.")
    print("| desktop | compositor alone | program | compositor's extra | total | terminal with "
          "cava | compositor's extra | total | ratio (goal: at most 0.33) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for desktop in present:
        rows = results[desktop.name]
        if not rows:
            print(f"| {desktop.name} | failed | | | | | | | |")
        elif desktop.terminal is None:
            programs = span([r.program for r in rows])
            print(f"| {desktop.name}, the program alone | | {programs} | | {programs} | | | | |")
        else:
            ratios = [row.ratio() for row in rows]
            median = statistics.median(ratios)
            print(f"| {desktop.name} ({desktop.terminal}) | {span([r.baseline for r in rows])} | "
                  f"{span([r.program for r in rows])} | {span([r.program_extra for r in rows])} | "
                  f"{span([r.program_total() for r in rows])} | {span([r.cava for r in rows])} | "
                  f"{span([r.cava_extra for r in rows])} | {span([r.cava_total() for r in rows])} "
                  f"| {span(ratios)}, median {median:.2f}{' MISSED' if median > GOAL else ''} |")


def print_displays(results: dict) -> None:
    """The program's CPU alone on X11 against Wayland."""
    x11, wayland = ([r.program for r in results.get(name, [])] for name in (X11, WAYLAND))
    if not x11 or not wayland:
        return
    for label, values in ((X11 + ":    ", x11), (WAYLAND + ":", wayland)):
        print(f"  {label} the program {' '.join(f'{v:.2f}' for v in values)} % of one core, "
              f"median {statistics.median(values):.2f}")
    ratio = statistics.median(wayland) / statistics.median(x11)
    print(f"  Wayland against X11: {ratio:.2f} (goal: at most {WAYLAND_GOAL:.2f})")


def main(arguments: list) -> int:
    if not 1 <= len(arguments) <= 3 or not all(a.isdigit() and int(a) > 0 for a in arguments[1:]):
        sys.exit("usage: " + __doc__.splitlines()[0])
    program = os.path.abspath(arguments[0])
    seconds = int(arguments[1]) if len(arguments) > 1 else 20
    rounds = int(arguments[2]) if len(arguments) > 2 else 3
    present = [desktop for desktop in DESKTOPS
               if os.access(os.path.join(REPO_ROOT, desktop.wrapper[0]), os.X_OK)]
    need({"sox", "pacat", "cava"} | {TERMINALS[d.terminal].command[0] for d in present
                                     if d.terminal})
    for desktop in DESKTOPS:
        if desktop not in present:
            print(f"  {desktop.name}: skipped, {desktop.wrapper[0]} is missing")
    results = {desktop.name: [] for desktop in present}
    failed = False
    for number in range(1, rounds + 1):
        print(f"  round {number} of {rounds}, {seconds} s per measurement; load {load()}"
              f"{', cava first' if number % 2 == 0 else ''}:", flush=True)
        for desktop in present:
            result = run_round(desktop, program, seconds, number % 2 == 0)
            if result is None:
                failed = True
                continue
            results[desktop.name].append(result)
            print_round(desktop, result)
            sys.stdout.flush()
    print_table(present, results)
    print_displays(results)
    return 1 if failed else 0

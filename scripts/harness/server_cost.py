"""What a user pays for metering on a sound server: the program against cava, or builds of the
program against each other (bench --compare), for each of the measuring signals.

Each measurement runs inside a private display and sound server (scripts/with-display inside
scripts/with-soundserver or scripts/with-pipewire) and adds its rows, one JSON list a line, to a
table file that bench prints once every server is done.
"""

import json
import os
import re
import subprocess
import tempfile
import time
from typing import NamedTuple, Optional

from . import cpu
from .layout import CLOSE_SPOT
from .metering import SETTLE_SECONDS, Metering, cava_config, inside, load, signed, span
from .processes import stop, wait_for
from .sound import SIGNALS, Playback, server_pids, streams_of

BUFFER_FRAMES = 2048  # one capture buffer: 2048 frames at 48 kHz, 42.67 ms
# The wrappers each server is measured in: PulseAudio sharing memory with its clients, as a
# desktop's does, and a PipeWire session.
SERVERS = {"PulseAudio": (["scripts/with-soundserver", "scripts/with-display"],
                          {"TONVALE_SOUND_SERVER_SHM": "yes"}),
           "PipeWire": (["scripts/with-pipewire", "scripts/with-display"], {})}
# The most the program's CPU may be of cava's, on each server.
GOALS = {"PulseAudio": 0.33, "PipeWire": 0.50}
# The program's threads whose wake-ups count apart from its UI thread's and its others'.
CAPTURE_THREADS = ("pulse-capture",)


class Figures(NamedTuple):
    """The program's figures over a measurement."""

    cpu: float  # its share of one core, in per cent
    servers: float  # the servers' meanwhile
    spacing: Optional[list]  # of the buffers reaching the window: median, p95, max ms, as printed
    lost: int  # input frames lost
    peak_kib: int  # peak resident memory
    wake_ups: list  # per second: the UI thread's, the capture thread's, the other threads'


def measure_program(program: str, seconds: float, label: str, servers: set) -> Figures:
    """The program metering the input for seconds, past its start-up, then closed from its
    hotspot, so that capture ends and reports what it lost and the buffers' spacing."""
    with tempfile.TemporaryFile("w+") as log:
        # Its process id on its stream also where it captures through PipeWire's ALSA plugin,
        # which would not name it: the shell's id, which exec keeps.
        command = ["sh", "-c", 'PIPEWIRE_PROPS="{ application.process.id = \\"$$\\" }" exec "$0"',
                   program]
        with Metering(command, {"TONVALE_CAPTURE_STATS": "1", "QT_QPA_PLATFORM": "xcb"},
                      stderr=log) as metering:
            time.sleep(SETTLE_SECONDS)
            usage = cpu.over(seconds, [{metering.pid}, servers], (metering.pid,),
                             CAPTURE_THREADS)
            peak_kib = memory_peak_kib(metering.pid)
            metering.window.click(*CLOSE_SPOT)
            status = metering.process.wait(timeout=30)
        log.seek(0)
        printed = log.read()
    if status != 0:
        raise RuntimeError(f"{label}: the program failed ({status}); {printed[-500:]}")
    lost = re.findall(r"^lost frames: (\d+)$", printed, re.M)
    if not lost:
        raise RuntimeError(f"{label}: the program reported no lost-frame count")
    spacing = re.findall(r"^buffer spacing: median ([\d.]+) ms, p95 ([\d.]+) ms, max ([\d.]+) ms$",
                         printed, re.M)
    return Figures(usage.shares[0], usage.shares[1], list(spacing[-1]) if spacing else None,
                   int(lost[-1]), peak_kib, usage.wake_ups[metering.pid])


def memory_peak_kib(pid: int) -> int:
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def measure_cava(seconds: float, servers: set) -> list:
    """cava (16 bars, raw output to /dev/null) metering the input for seconds: its CPU and the
    servers'."""
    with tempfile.TemporaryDirectory() as scratch:
        config = cava_config(os.path.join(scratch, "cava.conf"), "[general]", "bars = 16",
                             "[output]", "method = raw", "raw_target = /dev/null",
                             "data_format = binary")
        cava = subprocess.Popen(["cava", "-p", config], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("cava's record stream", lambda: streams_of(cava.pid, "source-outputs") > 0)
            time.sleep(SETTLE_SECONDS)
            return cpu.over(seconds, [{cava.pid}, servers]).shares
        finally:
            stop(cava)


def servers_alone(seconds: float, servers: set) -> float:
    """The servers' CPU with the player alone, once its stream has settled."""
    time.sleep(SETTLE_SECONDS)
    return cpu.over(seconds, [servers]).shares[0]


def report(label: str, signal: str, alone: float, program: Figures, cava: list,
           goal: float) -> str:
    """Prints one case; gives its row of the table."""
    extra_p, extra_c = program.servers - alone, cava[1] - alone
    ratio = program.cpu / cava[0] if cava[0] > 0 else 0
    # What a user pays: the client and what it makes the servers do (noise below the
    # player-alone figure counts as nothing).
    paid_p, paid_c = program.cpu + max(extra_p, 0), cava[0] + max(extra_c, 0)
    paid = paid_p / paid_c if paid_c > 0 else 0
    print(f"{label}, {signal}:\n"
          f"  CPU (% of one core): the program {program.cpu:.2f}, cava {cava[0]:.2f}: ratio "
          f"{ratio:.2f} (goal: at most {goal:.2f}){missed(ratio > goal)}\n"
          f"  servers: {alone:.2f} with the player alone; the program adds {signed(extra_p)}, "
          f"cava {signed(extra_c)}\n"
          f"  with the servers: the program {paid_p:.2f}, cava {paid_c:.2f}: ratio {paid:.2f} "
          f"(goal: at most 0.50){missed(paid > 0.5)}")
    if program.spacing:
        median, p95, most = map(float, program.spacing)
        print(f"  buffer spacing: median {median:.2f} ms, p95 {p95:.2f} ms, max {most:.2f} ms "
              "(goal: median 40.67-44.67, p95 at most 50.67, max under 100)")
    else:
        print("  buffer spacing: not reported by the program")
    print(f"  lost: {-(-program.lost // BUFFER_FRAMES)} buffers ({program.lost} frames) (goal: "
          f"none after the first second); peak RSS {program.peak_kib / 1024:.1f} MiB")
    spacing = " / ".join(program.spacing or ["-"] * 3)
    return (f"| {label} | {signal} | {program.cpu:.2f} | {cava[0]:.2f} | {ratio:.2f} | "
            f"{signed(extra_p)} | {signed(extra_c)} | {paid:.2f} | {spacing} | {program.lost} | "
            f"{program.peak_kib / 1024:.0f} |")


def missed(missing: bool) -> str:
    return "  MISSED" if missing else ""


def each_signal(seconds: float, measure) -> None:
    """Plays each signal in turn and calls measure(name, servers, alone) while it plays, alone
    being the servers' CPU with the player alone."""
    servers = set(server_pids())
    for name in SIGNALS:
        with Playback.signal(name):
            measure(name, servers, servers_alone(seconds, servers))


def measure_server(table: str, program: str, seconds: str, label: str) -> None:
    """Inside a private display and sound server: each signal, the servers with the player alone,
    then with the program, then with cava; prints each and adds its row to the table."""
    seconds = float(seconds)

    def measure(signal, servers, alone):
        figures = measure_program(program, seconds, f"{label}, {signal}", servers)
        add_row(table, [report(label, signal, alone, figures, measure_cava(seconds, servers),
                               GOALS[label])])

    each_signal(seconds, measure)


def compare_server(table: str, seconds: str, label: str, round_number: str, *programs) -> None:
    """Like measure_server, with each program in turn instead of the program and cava; adds a row
    per program and signal: the server, signal, program, round, the servers alone, Figures."""
    seconds = float(seconds)

    def measure(signal, servers, alone):
        for program in programs:
            figures = measure_program(program, seconds, f"{label}, {signal}, {program}", servers)
            add_row(table, [label, signal, program, int(round_number), alone, *figures])

    each_signal(seconds, measure)


def add_row(table: str, row: list) -> None:
    with open(table, "a") as out:
        out.write(json.dumps(row) + "\n")


def rows(table: str) -> list:
    with open(table) as read:
        return [json.loads(line) for line in read]


def pays(table: str, program: str, seconds: int) -> None:
    """Measures the program against cava on each server; a server's run that fails ends bench."""
    for label, (wrappers, env) in SERVERS.items():
        if inside(wrappers, "server", table, program, seconds, label, env=env).returncode != 0:
            raise SystemExit(f"bench: the measurement on {label} failed")


def print_pays(table: str) -> None:
    print("| server | signal | program % | cava % | ratio | program's server extra | cava's server "
          "extra | ratio with the servers | spacing median / p95 / max ms | lost frames | peak "
          "RSS MiB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for row in rows(table):
        print(row[0])


def compare(seconds: int, rounds: int, programs: list) -> int:
    """bench --compare: the rounds, each on a fresh PulseAudio and then a fresh PipeWire session,
    the programs in reverse order every other round; then their table and ranges."""
    failed = False
    with tempfile.NamedTemporaryFile(prefix="tonvale-bench-table.") as table:
        for number in range(1, rounds + 1):
            order = programs if number % 2 else programs[::-1]
            print(f"== round {number} of {rounds}, {seconds} s per measurement; load {load()}",
                  flush=True)
            for label, (wrappers, env) in SERVERS.items():
                failed |= inside(wrappers, "compare", table.name, seconds, label, number, *order,
                                 env=env).returncode != 0
        results = sorted(rows(table.name), key=lambda row: row[:4])
    print_compared(results)
    return 1 if failed else 0


def print_compared(results: list) -> None:
    print("\n| server | signal | program | round | program % | servers' extra | spacing median / "
          "p95 / max ms | lost frames | wake-ups/s: UI / capture / other |")
    print("|---|---|---|---|---|---|---|---|---|")
    for server, signal, program, number, alone, *figures in results:
        figures = Figures(*figures)
        print(f"| {server} | {signal} | {program} | {number} | {figures.cpu:.2f} | "
              f"{signed(figures.servers - alone)} | {' / '.join(figures.spacing or ['-'] * 3)} | "
              f"{figures.lost} | {' / '.join(f'{w:.1f}' for w in figures.wake_ups)} |")
    print("\nRanges over the rounds:")
    print("| server | signal | program | program % | servers' extra | spacing median | p95 | max | "
          "lost frames | wake-ups/s UI | capture |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    groups = {}
    for server, signal, program, _, alone, *figures in results:
        groups.setdefault((server, signal, program), []).append((alone, Figures(*figures)))
    for key, measured in groups.items():
        spacings = [[float(value) for value in f.spacing] for _, f in measured if f.spacing]
        spacing = [span(column) for column in zip(*spacings)] if spacings else ["-"] * 3
        print(f"| {' | '.join(key)} | {span([f.cpu for _, f in measured])} | "
              f"{span([f.servers - alone for alone, f in measured])} | {' | '.join(spacing)} | "
              f"{span([f.lost for _, f in measured], 0)} | "
              f"{span([f.wake_ups[0] for _, f in measured], 1)} | "
              f"{span([f.wake_ups[1] for _, f in measured], 1)} |")

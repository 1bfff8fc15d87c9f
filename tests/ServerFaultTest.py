#!/usr/bin/env python3
"""The program meters on through a sound server that crashes and hangs, again and again.

Usage: ServerFaultTest.py TONVALE

Run it inside scripts/with-soundserver (or scripts/with-pipewire) and scripts/with-display (CTest
does); without them it reports a skip (exit 77). A tone plays into the default sink, whose monitor
the program meters. The server is then killed and started again 10 times, and stopped and continued
3 times, at irregular intervals (the same on every run). After each fault the tone comes back at
the other of two levels, and the test waits until the meter's lit rows show that level: capture
has resumed. At the end the window is closed from its hotspot; the program must exit with 0 and
say nothing of a sanitizer on stderr (its stderr is shown after the run).
"""

import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from harness.layout import CLOSE_SPOT, lit_meter_rows  # noqa: E402
from harness.processes import assert_running, program_to_test, wait_for  # noqa: E402
from harness.sound import Playback  # noqa: E402
from harness.window import Window, pointer_away  # noqa: E402

KILLS = 10
STOPS = 3
# A peak of 0.5 lights rows 0-11 with its peak marker at row 12, a peak of 0.25 rows 0-9 with the
# marker at row 10: each level's rows tell it from the other's.
LEVELS = (dict(peak=0.5, rows=12, marker=12), dict(peak=0.25, rows=10, marker=10))
# What the sanitizers write when they find something.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                     "WARNING: ThreadSanitizer", "FATAL: ThreadSanitizer")


def shows(rows: list, level: dict) -> bool:
    """The lit rows are the level's: its rows lit, nothing above its marker."""
    return rows[:level["rows"]] == list(range(level["rows"])) and \
        all(row <= level["marker"] for row in rows)


class Program:
    def __init__(self, path: str, log) -> None:
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([path], env=environment, stdin=subprocess.DEVNULL,
                                        stderr=log)
        try:
            self.window = Window.find(self.process)
        except BaseException:
            self.kill()
            raise
        pointer_away()

    def wait_for_level(self, level: dict) -> None:
        last = []

        def showing():
            nonlocal last
            assert_running(self.process)
            last = lit_meter_rows(self.window.shot())
            return shows(last, level)

        try:
            wait_for(f"the meter to show a peak of {level['peak']}", showing, timeout=90)
        except TimeoutError as timeout_error:
            raise AssertionError(f"{timeout_error}: lit rows {last}") from None

    def close(self) -> None:
        self.window.click(*CLOSE_SPOT)
        status = self.process.wait(timeout=120)
        assert status == 0, f"tonvale exited with {status}"

    def kill(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def server(action: str, check: bool = True) -> None:
    subprocess.run([os.environ["TONVALE_SOUND_SERVER_CTL"], action], check=check)


class Faults:
    """Plays the tone at alternate levels and takes the server away between them."""

    def __init__(self, program: Program) -> None:
        self.program = program
        self.rhythm = random.Random(23)
        self.count = 0
        self.playback = None

    def play_next_level(self) -> float:
        """Plays the other level and waits until the meter shows it; gives the seconds that took."""
        self.stop_playing()
        level = LEVELS[self.count % len(LEVELS)]
        self.count += 1
        start = time.monotonic()
        self.playback = Playback(["-n"], ["synth", "900", "sine", "1000", "vol",
                                          str(level["peak"])])
        self.program.wait_for_level(level)
        return time.monotonic() - start

    def stop_playing(self) -> None:
        if self.playback:
            self.playback.stop()
            self.playback = None

    def pause(self) -> None:
        """An irregular while: from a blink to a second."""
        time.sleep(self.rhythm.uniform(0.02, 1.0))

    def kill_and_start(self, cycle: int) -> None:
        self.pause()  # metering a while first
        server("kill")
        self.stop_playing()  # its client went with the server
        self.pause()
        server("start")
        took = self.play_next_level()
        print(f"ok: kill {cycle}: metering again {took:.2f} s after the server answered")

    def stop_and_continue(self, cycle: int) -> None:
        self.pause()
        server("stop")
        self.pause()
        server("cont")
        took = self.play_next_level()
        print(f"ok: stop {cycle}: metering again {took:.2f} s after the server continued")


def sanitizer_reports(log_path: str) -> list:
    with open(log_path, errors="replace") as log:
        said = log.read()
    if said:
        print(f"tonvale's stderr:\n{said}", file=sys.stderr)
    return [report for report in SANITIZER_REPORTS if report in said]


def main() -> int:
    program_path = program_to_test(__doc__)
    failed = False
    with tempfile.NamedTemporaryFile(prefix="tonvale-faults.", suffix=".log") as log:
        program = None
        faults = None
        try:
            program = Program(program_path, log)
            faults = Faults(program)
            faults.play_next_level()
            print("ok: the meter shows the tone")
            for cycle in range(1, KILLS + 1):
                faults.kill_and_start(cycle)
            for cycle in range(1, STOPS + 1):
                faults.stop_and_continue(cycle)
            program.close()
            print("ok: the close hotspot ends the program with 0")
        except (AssertionError, TimeoutError, subprocess.CalledProcessError) as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            failed = True
        finally:
            if faults:
                faults.stop_playing()
            if program:
                program.kill()
            # The server back as the wrapper left it, whatever the test did to it.
            server("cont", check=False)
            if subprocess.run(["pactl", "info"], capture_output=True).returncode != 0:
                server("start", check=False)
        reports = sanitizer_reports(log.name)
        if reports:
            print(f"FAILED: the sanitizers reported {', '.join(reports)}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

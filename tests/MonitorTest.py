#!/usr/bin/env python3
"""--monitor meters what plays, while the default run meters the default input.

Usage: MonitorTest.py TONVALE

Run it inside scripts/with-soundserver and scripts/with-display (CTest does); without them it
reports a skip (exit 77). It speaks to the sound server through pactl and pacat only, so it holds
on PulseAudio and on PipeWire's PulseAudio-compatible server alike. The default input becomes the
monitor of a second, silent null sink, and a tone of peak 0.5 plays on the default output. Run
without options, the program's meter goes dark (it captures the silence) and stays dark; run with
--monitor, it lights for the tone. The desktop's default source is left as it was.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from harness.layout import lit_meter_rows  # noqa: E402
from harness.processes import assert_running, program_to_test, run, wait_for  # noqa: E402
from harness.sound import Playback  # noqa: E402
from harness.window import Window, pointer_away  # noqa: E402

SILENCE = "tonvale_silence"
# A peak of 0.5 lights rows 0-11.
TONE = ["synth", "900", "sine", "1000", "vol", "0.5"]
LOUD_ROWS = list(range(12))
# How long the default run must stay dark once it has shown the silence.
DARK_SECONDS = 3


class Program:
    def __init__(self, path: str, *options: str):
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([path, *options], env=environment,
                                        stdin=subprocess.DEVNULL)
        self.window = Window.find(self.process)
        pointer_away()

    def lit_rows(self) -> list:
        assert_running(self.process)
        return lit_meter_rows(self.window.shot())

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def default_source() -> str:
    return run("pactl", "get-default-source").strip()


def check_default_run_stays_dark(program_path: str) -> None:
    program = Program(program_path)
    try:
        # At start the meter shows both columns at 0.9; captured silence turns it dark.
        wait_for("the meter to go dark", lambda: program.lit_rows() == [], timeout=90)
        end = time.monotonic() + DARK_SECONDS
        while time.monotonic() < end:
            lit = program.lit_rows()
            assert lit == [], f"the default run's meter lit rows {lit} for what plays"
            time.sleep(0.2)
    finally:
        program.stop()
    print(f"ok: the default run's meter stays dark for {DARK_SECONDS} s while a tone plays")


def check_monitor_run_lights(program_path: str) -> None:
    program = Program(program_path, "--monitor")
    try:
        last = []

        def loud():
            nonlocal last
            last = program.lit_rows()
            return last == LOUD_ROWS

        try:
            wait_for("the meter to light rows 0-11 for the tone", loud, timeout=90)
        except TimeoutError as timeout_error:
            raise AssertionError(f"{timeout_error}: lit rows {last}") from None
    finally:
        program.stop()
    print("ok: with --monitor the meter lights rows 0-11 for the tone")


def main() -> int:
    program_path = program_to_test(__doc__)
    output = run("pactl", "get-default-sink").strip()
    module = run("pactl", "load-module", "module-null-sink", f"sink_name={SILENCE}", "rate=48000",
                 "channels=2", "format=s16le", "channel_map=front-left,front-right",
                 f"sink_properties=device.description={SILENCE}").strip()
    try:
        # A new sink may be taken as the default output; the tone must stay on the old one.
        run("pactl", "set-default-sink", output)
        run("pactl", "set-default-source", f"{SILENCE}.monitor")
        with Playback(["-n"], TONE):
            check_default_run_stays_dark(program_path)
            check_monitor_run_lights(program_path)
        source = default_source()
        assert source == f"{SILENCE}.monitor", f"the default source became {source}"
        print("ok: the default source is left as it was")
    except (AssertionError, TimeoutError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        run("pactl", "unload-module", module)
    return 0


if __name__ == "__main__":
    sys.exit(main())

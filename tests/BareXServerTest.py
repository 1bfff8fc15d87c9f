#!/usr/bin/env python3
"""The program starts on a bare X server, as xinit or a kiosk session starts one.

Usage: BareXServerTest.py TONVALE

Run it inside scripts/with-soundserver (CTest does); without it, it reports a skip (exit 77).
Sixty times: a new Xvfb that resets when its last client leaves (the X server's default), the
program as its only client, and the window must show. An X server that resets turns away whoever
connects meanwhile, so a program that looks at the display with a connection of its own and closes
it before Qt connects can lose the display it found answering. The test looks for the window only
once the server's log shows the program's second connection (Qt's): a look of its own earlier
would be a client leaving last, and reset the server under the program.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from harness.processes import assert_running, program_to_test, wait_for  # noqa: E402
from harness.window import Window  # noqa: E402

STARTS = 60


def bare_x_server(log) -> tuple:
    """A new Xvfb on a free display number, without -noreset, logging its clients' connections
    into log, once it accepts clients (it writes its number to -displayfd then): the process and
    its display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-audit", "2"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    assert number, f"Xvfb ended with {server.wait()} before it accepted clients"
    return server, f":{number}"


def connections(log, pid: int) -> int:
    """How many times the server's log shows the process connecting."""
    log.seek(0)
    return log.read().count(f" pid={pid} )")


def start_once(program: str) -> None:
    with tempfile.TemporaryFile("w+") as log:
        server, name = bare_x_server(log)
        os.environ["DISPLAY"] = name
        tonvale = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        try:
            wait_for("Qt's connection", lambda: assert_running(tonvale) or
                     connections(log, tonvale.pid) >= 2, timeout=120)
            Window.find(tonvale)
        except AssertionError as ended:
            raise AssertionError(f"{ended} on {name}: {tonvale.communicate()[1].strip()}") \
                from None
        finally:
            for process in (tonvale, server):
                process.kill()
                process.wait()


def main() -> int:
    program = program_to_test(__doc__, needs=("TONVALE_SOUND_SERVER",))
    for start in range(STARTS):
        start_once(program)
        print(f"ok: window {start + 1}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

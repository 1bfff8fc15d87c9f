"""The demo session: runs tonvale on the display and sound server at hand, plays a signal into the
sound server without end, and saves a screenshot of the window for each of the strip's pictures,
stepping through them with clicks; then closes the window from its hotspot.

Usage: python3 -B -m harness.demo TONVALE SIGNAL FOLDER   (scripts/demo runs it inside its servers)
"""

import os
import subprocess
import sys

from .layout import BLACK, CLOSE_SPOT, GRID_GREEN, LIME, METER, MODES, STRIP, strip_mode
from .processes import wait_for
from .sound import Playback
from .window import Window, pointer_away

# A lit segment in the left meter column, low zone, three rows up: the signal is getting through.
SIGNAL_PIXEL = (METER.x + 3, METER.y + METER.h - 2 - 3 * 3)
# Pixels a picture draws besides its background and grid, off the rows where the scopes draw
# silence (their centre lines and flat traces), when it is worth a look.
LIVELY = 200
QUIET_ROWS = (STRIP.h // 4, STRIP.h // 2, 3 * STRIP.h // 4)


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    program, signal, folder = sys.argv[1:]
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL)
    try:
        with Playback([signal], ["repeat", "-"]):
            window = Window.find(process)
            for mode in MODES:
                shot = wait_for(f"the {mode} with the signal on the meter",
                                lambda: showing(window, mode), timeout=120)
                path = os.path.join(folder, mode.replace(" ", "-") + ".png")
                shot.save_png(path, scale=2)
                print(f"  {path}")
                # The strip's lower right corner, so that its tooltip would open below the strip.
                window.click(STRIP.x + STRIP.w - 5, STRIP.y + STRIP.h - 3)
                pointer_away()
            window.click(*CLOSE_SPOT)
            status = process.wait(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if status != 0:
        print(f"tonvale exited with {status}", file=sys.stderr)
    return status


def showing(window: Window, mode: str):
    """A screenshot of the window showing a lively picture of that mode while the meter shows
    signal, or None."""
    shot = window.shot()
    strip = shot.crop(STRIP)
    if strip_mode(strip) != mode or shot.pixel(*SIGNAL_PIXEL) != LIME:
        return None
    drawn = sum(1 for _, y, colour in strip.pixels()
                if y not in QUIET_ROWS and colour not in (BLACK, GRID_GREEN))
    return shot if drawn >= LIVELY else None


if __name__ == "__main__":
    sys.exit(main())

"""What the Wayland compositors' drivers share (sway's, KWin's)."""

import os
import subprocess
from typing import Optional

from ..layout import Rect
from ..picture import Picture


class WaylandDesktop:
    """Qt's Wayland platform, windows the compositor moves, an input client of the tests' own
    (named by TONVALE_INPUT_CLIENT: tests/wayland/virtual-pointer on sway, tests/wayland/fake-input
    on KWin) to point and click, and tooltips found by their picture. A subclass gives the
    windows, the pictures and the output's layout."""

    moves_windows = True
    away = (0, 0)
    # Qt's tooltip: its base colour inside a one-pixel frame.
    TOOLTIP_BASE = 0xFFFFDC

    def __init__(self):
        self.input_client = None

    @property
    def qt_platform(self) -> str:
        """Qt's Wayland platform: the caller's choice of one (wayland-egl, ...), else wayland."""
        chosen = os.environ.get("QT_QPA_PLATFORM", "")
        return chosen if chosen.startswith("wayland") else "wayland"

    def output(self) -> Rect:
        raise NotImplementedError

    def screenshot(self, rect: Rect) -> Picture:
        raise NotImplementedError

    def input_client_args(self) -> list:
        """The input client's arguments."""
        return []

    def command(self, line: str) -> None:
        """Sends the input client one command and waits until the compositor has it. The client
        stays for the rest of the run: a compositor may take the seat's pointer away with it."""
        if self.input_client is None:
            helper = os.environ.get("TONVALE_INPUT_CLIENT")
            if not helper:
                raise RuntimeError("TONVALE_INPUT_CLIENT does not name the input client")
            self.input_client = subprocess.Popen([helper, *self.input_client_args()],
                                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                                 text=True)
        self.input_client.stdin.write(line + "\n")
        self.input_client.stdin.flush()
        if self.input_client.stdout.readline().strip() != "ok":
            raise RuntimeError(f"the input client failed at '{line}'")

    def move(self, x: int, y: int) -> None:
        self.command(f"move {x} {y}")

    def button(self, down: bool) -> None:
        self.command("press" if down else "release")

    def tooltip_shot(self, near: Rect) -> Optional[Picture]:
        """Tooltips are popups the compositor's window list may not show: the tooltip is found by
        its picture, a box of the tooltip's colour in its frame, in the area around near."""
        layout = self.output()
        x0, y0 = max(0, near.x - near.w), max(0, near.y)
        area = Rect(x0, y0, min(layout.w, near.x + 2 * near.w) - x0,
                    min(layout.h, near.y + 2 * near.h) - y0)
        shot = self.screenshot(area)
        base = [(x, y) for x, y, colour in shot.pixels() if colour == self.TOOLTIP_BASE]
        if not base:
            return None
        xs, ys = [x for x, _ in base], [y for _, y in base]
        box = Rect(min(xs) - 1, min(ys) - 1, max(xs) - min(xs) + 3, max(ys) - min(ys) + 3)
        if box.x < 0 or box.y < 0 or box.x + box.w > shot.width or box.y + box.h > shot.height:
            return None
        return shot.crop(box)

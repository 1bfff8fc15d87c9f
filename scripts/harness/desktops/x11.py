"""An X display, with or without a window manager: xdotool for windows and input, xprop for their
types, ImageMagick's import for pictures."""

import subprocess
from typing import Optional

from ..layout import Rect
from ..picture import Picture
from ..processes import run, vanishing


class X11:
    """The window system as an X display shows it. Window ids are X window ids."""

    qt_platform = "xcb"
    # Whether the compositor moves a window for a drag (else the window moves itself).
    moves_windows = False
    # Where the pointer is off every window of the program: the screen's corner.
    away = (0, 0)

    @staticmethod
    def screenshot(rect: Rect) -> Picture:
        return Picture.decode(subprocess.run(
            ["import", "-window", "root", "-crop", f"{rect.w}x{rect.h}+{rect.x}+{rect.y}",
             "+repage", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout)

    @staticmethod
    def geometry(window_id: str) -> Rect:
        values = dict(line.split("=", 1) for line in
                      run("xdotool", "getwindowgeometry", "--shell", window_id).split())
        return Rect(int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                    int(values["HEIGHT"]))

    @staticmethod
    def visible_windows(pattern: str = ".*", field: str = "name") -> list:
        """Ids of the visible windows whose name (or class, classname) matches the pattern."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", f"--{field}", pattern],
                               capture_output=True, check=False)
        return found.stdout.decode().split()

    @staticmethod
    def window_types(window_id: str) -> str:
        """The window's types as xprop shows them; empty for a window that has just gone."""
        found = subprocess.run(["xprop", "-id", window_id, "_NET_WM_WINDOW_TYPE"],
                               capture_output=True, check=False)
        return found.stdout.decode()

    def windows(self, name: str) -> list:
        """Ids of the shown top-level windows with exactly this title."""
        return [window_id for window_id in self.visible_windows(f"^{name}$")
                if "NORMAL" in self.window_types(window_id)]

    def shown(self, window_id: str) -> bool:
        return window_id in self.visible_windows()

    def dialogs(self, window_id: str) -> list:
        """Ids of the shown dialogs of the window's program."""
        return [dialog for dialog in self.visible_windows("tonvale", "class")
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.window_types(dialog)]

    def focus(self, window_id: str) -> None:
        # Qt shows tooltips only in the active window; with no window manager, focus makes it so.
        run("xdotool", "windowfocus", "--sync", window_id)

    @staticmethod
    def move(x: int, y: int) -> None:
        run("xdotool", "mousemove", str(x), str(y))

    @staticmethod
    def button(down: bool) -> None:
        run("xdotool", "mousedown" if down else "mouseup", "1")

    @staticmethod
    def enter_text(text: str) -> None:
        run("xdotool", "key", "ctrl+a")
        run("xdotool", "type", "--delay", "20", text)
        run("xdotool", "key", "Return")

    @staticmethod
    def key_return() -> None:
        run("xdotool", "key", "Return")

    def tooltip_shot(self, _near: Rect) -> Optional[Picture]:
        for window_id in self.visible_windows():
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.window_types(window_id):
                return vanishing(lambda: self.screenshot(self.geometry(window_id)))
        return None

"""A private GNOME Shell (scripts/with-gnome).

The Shell runs the tests' extension (tests/gnome-shell), which answers on the Shell's
session bus, through gdbus: it lists the windows with their titles, processes, types and places,
focuses one, moves the pointer, presses its button and types through virtual devices of the
Shell's seat, and takes pictures of the screen as the Shell composes it, without the pointer.
Window ids are the Shell's own. On Wayland the program is a Wayland client; through Xwayland, an
X11 one: only Qt's platform differs, as windows, input and pictures all go through the Shell.
"""

import ast
import json
import os

from ..layout import Rect
from ..picture import Picture
from ..processes import run, vanishing
from .wayland import WaylandDesktop

# The types of a program's own windows that are not popups (menus, tooltips).
TOP_LEVEL = ("NORMAL", "DIALOG", "MODAL_DIALOG", "UTILITY")
# Qt's tooltip: a tooltip window under X11, a popup (menu-typed) on Wayland.
TOOLTIP = ("TOOLTIP", "POPUP_MENU", "DROPDOWN_MENU")


def driver(method: str, *args) -> tuple:
    """Calls a method of the Shell's extension with GVariant text arguments; its reply."""
    reply = run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                "/org/tonvale/Driver", "--method", f"org.tonvale.Driver.{method}",
                *[str(arg) for arg in args]).strip()
    return ast.literal_eval(reply) if reply != "()" else ()


def text(value: str) -> str:
    """A string as GVariant text."""
    return "'" + value.replace("\\", "\\\\").replace("'", "\\'") + "'"


class GnomeShell:
    """What the Shell shows and how a user reaches it, the same on Wayland and through Xwayland."""

    # The Shell moves a window for a drag, on Wayland and under X11 alike.
    moves_windows = True
    # with-gnome's monitor is 1024x768: its bottom-right corner is far from the top bar and the
    # Overview's hot corner.
    away = (1023, 767)

    @staticmethod
    def listed() -> list:
        return json.loads(driver("Windows")[0])

    def listing(self, window_id: str) -> dict:
        found = [window for window in self.listed() if str(window["id"]) == window_id]
        if not found:
            raise RuntimeError(f"no window {window_id}")
        return found[0]

    @staticmethod
    def screenshot(rect: Rect) -> Picture:
        path = driver("Shot", *rect)[0]
        try:
            return Picture.load(path)
        finally:
            os.remove(path)

    def geometry(self, window_id: str) -> Rect:
        window = self.listing(window_id)
        return Rect(window["x"], window["y"], window["width"], window["height"])

    def windows(self, name: str) -> list:
        return [str(window["id"]) for window in self.listed()
                if window["shown"] and window["type"] == "NORMAL" and window["title"] == name]

    def shown(self, window_id: str) -> bool:
        return any(str(window["id"]) == window_id and window["shown"]
                   for window in self.listed())

    def dialogs(self, window_id: str) -> list:
        """The program's other shown top-level windows: its dialogs."""
        pid = self.listing(window_id)["pid"]
        return [str(window["id"]) for window in self.listed()
                if window["pid"] == pid and window["shown"] and window["type"] in TOP_LEVEL
                and str(window["id"]) != window_id]

    @staticmethod
    def focus(window_id: str) -> None:
        driver("Focus", window_id)

    @staticmethod
    def move(x: int, y: int) -> None:
        driver("Move", x, y)

    @staticmethod
    def button(down: bool) -> None:
        driver("Button", "true" if down else "false")

    @staticmethod
    def enter_text(value: str) -> None:
        driver("Keys", text("ctrl+a"))
        driver("Type", text(value))
        driver("Keys", text("Return"))

    @staticmethod
    def key_return() -> None:
        driver("Keys", text("Return"))

    def tooltip_shot(self, _near: Rect):
        for window in self.listed():
            if window["shown"] and window["type"] in TOOLTIP:
                rect = Rect(window["x"], window["y"], window["width"], window["height"])
                return vanishing(lambda: self.screenshot(rect))
        return None


class GnomeWayland(GnomeShell):
    """The program as a Wayland client of the Shell."""

    qt_platform = WaylandDesktop.qt_platform


class GnomeXwayland(GnomeShell):
    """The program as an X11 client of the Shell's Xwayland, as Qt chooses on GNOME."""

    qt_platform = "xcb"


def shell() -> GnomeShell:
    """The Shell's display: through Xwayland when with-gnome named an X display, else Wayland."""
    return GnomeXwayland() if os.environ.get("DISPLAY") else GnomeWayland()

"""Drives Tonvale's window on an X display from outside, as a user would.

Finds the window, takes pictures of it, clicks and hovers at window coordinates, reads which
picture the strip shows and the tooltip that is up, and waits for conditions with a bound. Shared
by the end-to-end test and the headless demo. Standard library only, KWin's driver aside; on an X
display it goes through xdotool, xprop and ImageMagick's import, on a wlroots Wayland compositor
(sway) through swaymsg, grim, wtype and a virtual pointer of the tests' own, on KDE Plasma's KWin
through its D-Bus interfaces and fake input (kwin.py, which needs python3-dbus and python3-gi), on
GNOME Shell through an extension of the tests' own (gnome.py).
"""

import json
import os
import subprocess
import sys
import time
from typing import Optional

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.processes import (  # noqa: E402
    assert_running, program_to_test, run, vanishing, wait_for)
from harness.picture import Picture, Rect  # noqa: E402
from harness.sound import Playback, streams_of  # noqa: E402

# Re-exported for the tests and measurements, until they import the package themselves.
REEXPORTED = (program_to_test, Playback, streams_of)


# The window's layout, in window pixels.
WINDOW_SIZE = (192, 170)
STRIP = Rect(11, 72, 169, 65)
METER = Rect(86, 18, 16, 47)
LEFT_GAUGE = Rect(8, 20, 76, 45)
RIGHT_GAUGE = Rect(105, 20, 76, 45)
CLOSE_SPOT = (184, 7)
OPEN_SPOT = (26, 154)

# A person's clicks come at least this far apart (seconds), so that two at one spot are never taken
# for a double click: Qt, GTK and KDE default to a double-click interval of 400 ms, Windows to
# 500 ms; twice the largest leaves room for a desktop set slower.
CLICK_SPACING = 1.0

# The strip's pictures, in the order a click steps through them; each is also the strip's tooltip.
MODES = ("Spectrum", "Normal Scope", "Filed Scope", "Show")

# Colours as 0xRRGGBB.
BLACK = 0x000000
GRID_GREEN = 0x008000
LIME = 0x00FF00
RED = 0xFF0000
YELLOW = 0xFFFF00

# The level meter's ladder: rows 0 to 15 from the bottom, row r at window y 63 - 3r (and the row
# below it: the pen is 2 pixels wide), over columns 87-92 (left) and 95-100 (right). Rows 0-9
# are the low zone, 10-12 the mid zone, 13-15 the high zone; unlit rows show at half brightness.
METER_COLUMNS = (range(87, 93), range(95, 101))
ZONE_COLOURS = [LIME] * 10 + [YELLOW] * 3 + [RED] * 3


def dim(colour: int) -> int:
    return (colour >> 1) & 0x7F7F7F


def row_y(row: int) -> int:
    return METER.y + METER.h - 2 - 3 * row


def lit_meter_rows(shot: "Picture") -> list:
    """The meter's rows that show lit, at their zone's full colour, in both columns."""
    return [row for row, zone in enumerate(ZONE_COLOURS)
            if all(shot.pixel(columns[0], row_y(row)) == zone for columns in METER_COLUMNS)]


class X11:
    """The window system as an X display shows it: xdotool for windows and input, xprop for their
    types, ImageMagick's import for pictures. Window ids are X window ids."""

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


class WaylandDesktop:
    """What the Wayland compositors share: Qt's Wayland platform, windows the compositor moves, an
    input client of the tests' own (named by TONVALE_INPUT_CLIENT: tests/wayland/virtual-pointer
    on sway, tests/wayland/fake-input on KWin) to point and click, and tooltips found by their
    picture. A subclass gives the windows, the pictures and the output's layout."""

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


class Wayland(WaylandDesktop):
    """The window system as a wlroots compositor (sway) shows it: swaymsg for the windows and
    their places, grim for pictures, a virtual pointer (tests/wayland/virtual-pointer) to point
    and click, wtype to type. Window ids are sway's container ids. grim's pictures show the
    pointer: callers move it away before a picture that must not have it."""

    def input_client_args(self) -> list:
        layout = self.output()
        return [str(layout.w), str(layout.h)]

    def output(self) -> Rect:
        """The layout all outputs make together."""
        rects = [o["rect"] for o in json.loads(run("swaymsg", "-r", "-t", "get_outputs"))
                 if o.get("active")]
        x1 = max(r["x"] + r["width"] for r in rects)
        y1 = max(r["y"] + r["height"] for r in rects)
        return Rect(0, 0, x1, y1)

    def nodes(self) -> list:
        """Every view the compositor shows, tiled or floating."""
        found, pending = [], [json.loads(run("swaymsg", "-r", "-t", "get_tree"))]
        while pending:
            node = pending.pop()
            pending += node.get("nodes", []) + node.get("floating_nodes", [])
            if node.get("pid") and node.get("visible"):
                found.append(node)
        return found

    def node(self, window_id: str) -> dict:
        found = [node for node in self.nodes() if str(node["id"]) == window_id]
        if not found:
            raise RuntimeError(f"no window {window_id}")
        return found[0]

    def screenshot(self, rect: Rect) -> Picture:
        return Picture.decode(subprocess.run(
            ["grim", "-t", "ppm", "-g", f"{rect.x},{rect.y} {rect.w}x{rect.h}", "-"],
            capture_output=True, check=True).stdout)

    def geometry(self, window_id: str) -> Rect:
        node = self.node(window_id)
        outer, inner = node["rect"], node["window_rect"]
        return Rect(outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"],
                    inner["height"])

    def windows(self, name: str) -> list:
        return [str(node["id"]) for node in self.nodes() if node.get("name") == name]

    def shown(self, window_id: str) -> bool:
        return any(str(node["id"]) == window_id for node in self.nodes())

    def dialogs(self, window_id: str) -> list:
        """The program's other top-level windows: its dialogs."""
        pid = self.node(window_id)["pid"]
        return [str(node["id"]) for node in self.nodes()
                if node["pid"] == pid and str(node["id"]) != window_id]

    @staticmethod
    def focus(window_id: str) -> None:
        run("swaymsg", f"[con_id={window_id}]", "focus")

    @staticmethod
    def enter_text(text: str) -> None:
        # One keyboard for all the keys. The client may lose the first key after the compositor
        # hands it a new keyboard: a shift press and release go first.
        run("wtype", "-M", "shift", "-m", "shift", "-M", "ctrl", "-k", "a", "-m", "ctrl",
            "-d", "20", text, "-k", "Return")

    @staticmethod
    def key_return() -> None:
        run("wtype", "-k", "Return")


def display():
    """The window system at hand: the desktop TONVALE_DESKTOP names (kwin, gnome), else Wayland
    (sway) where only a Wayland compositor is named, else X11."""
    global _DISPLAY
    if _DISPLAY is None:
        desktop = os.environ.get("TONVALE_DESKTOP")
        wayland = os.environ.get("WAYLAND_DISPLAY") and not os.environ.get("DISPLAY")
        if desktop == "kwin":
            from kwin import KWin
            _DISPLAY = KWin()
        elif desktop == "gnome":
            import gnome
            _DISPLAY = gnome.display()
        else:
            _DISPLAY = Wayland() if wayland else X11()
    return _DISPLAY


_DISPLAY = None


def screenshot(rect: Rect) -> Picture:
    """What the screen shows in rect (root coordinates), whichever windows lie there."""
    return display().screenshot(rect)


class Window:
    """A top-level window of the program, addressed in its own pixel coordinates."""

    # When the last click of any window went out (time.monotonic()), for CLICK_SPACING.
    last_click = float("-inf")

    def __init__(self, window_id: str):
        self.id = window_id

    @classmethod
    def find(cls, process: subprocess.Popen, name: str = "Tonvale",
             timeout: float = 120) -> "Window":
        """The visible window with exactly this title, once it is mapped at the program's size;
        fails at once should the process that is to show it end first."""

        def shown():
            assert_running(process)
            for window_id in display().windows(name):
                if vanishing(lambda: display().geometry(window_id)[2:] == WINDOW_SIZE):
                    return window_id
            return None

        return cls(wait_for(f"the window '{name}'", shown, timeout))

    def rect(self) -> Rect:
        return display().geometry(self.id)

    def shot(self) -> Picture:
        return screenshot(self.rect())

    def shown(self) -> bool:
        return display().shown(self.id)

    def focus(self) -> None:
        display().focus(self.id)

    def at(self, x: int, y: int) -> tuple:
        rect = self.rect()
        return rect.x + x, rect.y + y

    def hover(self, x: int, y: int) -> None:
        display().move(*self.at(x, y))

    def paced(self) -> None:
        """Waits until a click now could not make a double click with the one before."""
        time.sleep(max(0.0, Window.last_click + CLICK_SPACING - time.monotonic()))

    def click(self, x: int, y: int) -> None:
        """One click, never close enough to the one before to make a double click with it."""
        self.paced()
        self.hover(x, y)
        display().button(True)
        display().button(False)
        Window.last_click = time.monotonic()

    def drag(self, x: int, y: int, dx: int, dy: int, moves: bool = True, steps: int = 4) -> None:
        """A left-button drag from (x, y) by (dx, dy), in steps as a hand moves, paced as a
        click. Where the compositor moves windows (Wayland), a drag that moves the window waits,
        as a hand would, until the window follows the pointer; from then on the pointer travels
        (dx, dy). A drag that should move nothing (moves false) goes straight on."""
        self.paced()
        start_x, start_y = self.at(x, y)
        display().move(start_x, start_y)
        display().button(True)
        if moves and display().moves_windows:
            start_x, start_y = self.taken(start_x, start_y, dx, dy)
        for step in range(1, steps + 1):
            display().move(start_x + dx * step // steps, start_y + dy * step // steps)
        display().button(False)
        Window.last_click = time.monotonic()

    def taken(self, x: int, y: int, dx: int, dy: int) -> tuple:
        """With the button held at (x, y), nudges the pointer a pixel at a time towards (dx, dy)
        until the compositor has taken the window and moves it with the pointer; the program
        asks for that when it has handled the press, which the pointer may have outrun. Gives the
        pointer's place from which the window, where it was, has moved as much as the pointer."""
        start = self.rect()
        step_x, step_y = (dx > 0) - (dx < 0), (dy > 0) - (dy < 0)
        pointer = [x, y]

        def follows():
            pointer[0] += step_x
            pointer[1] += step_y
            display().move(*pointer)
            rect = self.rect()
            return (rect.x, rect.y) != (start.x, start.y) and (rect.x, rect.y)

        wait_for("the window to follow the pointer", follows, interval=0.05)
        # A busy compositor may still be catching up with the pointer's last moves: the window's
        # place counts once it has stopped changing, with the pointer still.
        last = [None]

        def settled():
            rect = self.rect()
            place, last[0] = last[0], (rect.x, rect.y)
            return place == last[0] and place

        moved_x, moved_y = wait_for("the window to settle under the pointer", settled,
                                    interval=0.05)
        return pointer[0] - (moved_x - start.x), pointer[1] - (moved_y - start.y)

    def dialogs(self) -> list:
        """The program's dialogs that are shown: a dialog, and a message box over it."""
        return [Window(dialog) for dialog in vanishing(lambda: display().dialogs(self.id)) or []]

    def dialog(self) -> Optional["Window"]:
        """The program's dialog, when one is shown."""
        dialogs = self.dialogs()
        return dialogs[0] if dialogs else None

    def enter_text(self, text: str) -> None:
        """Makes this window active, types text over what its focused field holds (all selected
        first) and presses Return."""
        self.focus()
        display().enter_text(text)

    def open_file(self, path: str) -> None:
        """Opens the file through the open dialog: the hotspot, the file name field, Return."""
        self.click(*OPEN_SPOT)
        pointer_away()
        dialog = wait_for("the open dialog", self.dialog)

        def accepted():
            # Each try types the whole name afresh and presses Return twice: the first Return may
            # go to the file name completer's list. Keys a Wayland client loses while its
            # compositor hands it a new keyboard fail a try; the next one starts over, once the
            # message box that refused the mangled name has been closed.
            for box in self.dialogs():
                if box.id != dialog.id:
                    vanishing(box.focus)
                    Window.key_return()
            if dialog.shown():
                dialog.enter_text(path)
                Window.key_return()
            try:
                return wait_for("the dialog to close", lambda: not dialog.shown(), timeout=5)
            except TimeoutError:
                return False

        wait_for("the dialog to accept the file", accepted, timeout=120, interval=1)

    @staticmethod
    def key_return() -> None:
        display().key_return()


def pointer_away() -> None:
    """Moves the pointer off every window of the program, to where the display keeps it away."""
    display().move(*display().away)


def tooltip_shot(near: Rect) -> Optional[Picture]:
    """The tooltip on the screen, if one is up near the rect, else None."""
    return display().tooltip_shot(near)


def strip_mode(strip: Picture) -> Optional[str]:
    """Which of the four pictures the strip shows, told by the pixels that define each.

    The Spectrum's left grid column is never covered (its bars start at column 2); the scopes draw
    a full centre line at row 32, red for the Normal Scope and yellow for the Filed Scope; the Show
    clears to black and draws no grid."""
    if all(strip.pixel(0, y) == GRID_GREEN for y in range(strip.height)):
        return "Spectrum"
    centre = [strip.pixel(x, 32) for x in range(strip.width)]
    if centre.count(RED) > strip.width * 0.9:
        return "Normal Scope"
    if centre.count(YELLOW) > strip.width * 0.9:
        return "Filed Scope"
    colours = {colour for _, _, colour in strip.pixels()}
    if GRID_GREEN not in colours and colours != {BLACK}:
        return "Show"
    return None

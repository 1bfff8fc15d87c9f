"""Drives Tonvale's window from outside, as a user would: finds it, takes pictures of it, clicks,
drags and hovers at window coordinates, types into its dialogs, and finds the tooltip that is up,
on whichever desktop is at hand (desktops.display()). Shared by the end-to-end tests, the demo and
the measurements.
"""

import subprocess
import time
from typing import Optional

from .desktops import display
from .layout import OPEN_SPOT, WINDOW_SIZE, Rect
from .picture import Picture
from .processes import assert_running, vanishing, wait_for

# A person's clicks come at least this far apart (seconds), so that two at one spot are never taken
# for a double click: Qt, GTK and KDE default to a double-click interval of 400 ms, Windows to
# 500 ms; twice the largest leaves room for a desktop set slower.
CLICK_SPACING = 1.0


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
        return display().screenshot(self.rect())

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

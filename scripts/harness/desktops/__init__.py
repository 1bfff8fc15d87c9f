"""The desktops the program's window is driven on, one module each: an X display (x11), sway
(sway, on the Wayland base that KWin's driver shares), KDE Plasma's KWin (kwin) and GNOME Shell
(gnome). Each gives the same calls: the windows by title, their places and dialogs, pictures of
the screen, the pointer and keys. display() picks the one at hand."""

import os

_DISPLAY = None


def display():
    """The desktop at hand: the one TONVALE_DESKTOP names (kwin, gnome), else sway where only a
    Wayland compositor is named, else X11. KWin's driver needs python3-dbus and python3-gi, which
    only it imports."""
    global _DISPLAY
    if _DISPLAY is None:
        desktop = os.environ.get("TONVALE_DESKTOP")
        wayland = os.environ.get("WAYLAND_DISPLAY") and not os.environ.get("DISPLAY")
        if desktop == "kwin":
            from .kwin import KWin
            _DISPLAY = KWin()
        elif desktop == "gnome":
            from .gnome import shell
            _DISPLAY = shell()
        elif wayland:
            from .sway import Sway
            _DISPLAY = Sway()
        else:
            from .x11 import X11
            _DISPLAY = X11()
    return _DISPLAY

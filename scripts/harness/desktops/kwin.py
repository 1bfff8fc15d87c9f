"""Drives windows on KDE Plasma's compositor, KWin, as scripts/with-kwin starts it.

KWin tells what it shows through its scripting: the driver hands it a short script (a file in
TONVALE_KWIN_SCRIPTS) that calls back over KWin's session bus (TONVALE_KWIN_BUS) with the windows
as JSON, or that makes a window active. Pictures come from KWin's screenshot interface, which
writes the raw pixels into a pipe, or, where KWin composites with QPainter and offers none (KWin 6
without a GPU's render node), from the tests' own effect (tests/kwin/ScreenShotEffect), which
answers the same way; the pointer and keys from the tests' fake input client. Needs python3-dbus
and python3-gi (GLib's main loop, to take the scripts' calls). Knows KWin 5 (Debian 12) and KWin 6
(Debian 13 and later), whose scripting differs in a few names (SCRIPTING).
"""

import itertools
import json
import os
import re
import time
from typing import NamedTuple

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from ..layout import Rect
from ..picture import Picture
from .wayland import WaylandDesktop

KWIN = "org.kde.KWin"
# Where KWin's scripts call back: an interface of the driver's own.
DRIVER = "org.tonvale.Driver"


class Scripting(NamedTuple):
    """Where a major version of KWin puts what its scripts reach: a loaded script's D-Bus object
    (a format of its id) and the names its JavaScript gives the window list and the active
    window."""
    script_object: str
    window_list: str
    active_window: str


SCRIPTING = {
    5: Scripting("/{}", "clientList", "activeClient"),
    6: Scripting("/Scripting/Script{}", "windowList", "activeWindow"),
}

# QImage formats whose pixels lie in memory as B, G, R, A bytes: RGB32, ARGB32, premultiplied.
BGRA_FORMATS = (4, 5, 6)

# Linux input event codes of the keys typed besides text.
KEY_ENTER, KEY_LEFTCTRL, KEY_A = 28, 29, 30

# What the window list gives of each window: its id, its program's pid, its title, the place of
# its frame (the program's window has no decoration: its frame is its contents), whether it is a
# popup (a menu or tooltip), whether it is a normal window and whether it is active; and the
# output's layout.
LIST_WINDOWS = """
const windows = workspace[%(window_list)s]().map(w => ({
    id: w.internalId.toString(), pid: w.pid, caption: w.caption,
    x: w.frameGeometry.x, y: w.frameGeometry.y,
    width: w.frameGeometry.width, height: w.frameGeometry.height,
    popup: w.popupWindow || w.tooltip, normal: w.normalWindow, active: w.active}));
const area = workspace.virtualScreenGeometry;
callDBus(%(driver)s, "/", "org.tonvale.Driver", "Report", %(token)s, JSON.stringify({
    windows: windows, output: {x: area.x, y: area.y, width: area.width, height: area.height}}));
"""

ACTIVATE = """
for (const w of workspace[%(window_list)s]()) {
    if (w.internalId.toString() === %(window)s) {
        workspace[%(active_window)s] = w;
    }
}
callDBus(%(driver)s, "/", "org.tonvale.Driver", "Report", %(token)s, "");
"""


def major_version(support_information: str) -> int:
    """KWin's major version, as its support information gives it; fails on one the driver does
    not know."""
    found = re.search(r"^KWin version: (\d+)\.", support_information, re.MULTILINE)
    if not found or int(found[1]) not in SCRIPTING:
        raise RuntimeError("KWin's version is none the driver knows: "
                           f"{found[0] if found else 'not told'}")
    return int(found[1])


class Reports(dbus.service.Object):
    """The driver's object on KWin's bus, where its scripts report."""

    def __init__(self, bus: dbus.bus.BusConnection):
        super().__init__(bus, "/")
        self.received = {}

    @dbus.service.method(DRIVER, in_signature="ss")
    def Report(self, token: str, text: str) -> None:
        self.received[token] = text


class KWin(WaylandDesktop):
    """The window system as KWin shows it. Window ids are KWin's window ids (UUIDs). KWin's
    pictures leave out the pointer."""

    def __init__(self):
        super().__init__()
        self.bus = dbus.bus.BusConnection(os.environ["TONVALE_KWIN_BUS"],
                                          mainloop=DBusGMainLoop())
        self.reports = Reports(self.bus)
        self.folder = os.environ["TONVALE_KWIN_SCRIPTS"]
        self.tokens = itertools.count()
        told = self.call("/KWin", KWIN, "supportInformation")
        self.scripting = SCRIPTING[major_version(told)]
        self.in_qpainter = bool(re.search(r"^Compositing Type: QPainter$", told, re.MULTILINE))

    def call(self, path: str, interface: str, method: str, signature: str = "", *args):
        return self.bus.call_blocking(KWIN, path, interface, method, signature, args)

    def script(self, text: str, **values) -> str:
        """Runs a script in KWin and returns what it reports; values fill in its %(name)s, as
        JavaScript literals, with the driver's bus name (driver), the report's token (token) and
        this KWin's names for the window list (window_list) and the active window
        (active_window)."""
        token = f"s{os.getpid()}-{next(self.tokens)}"
        values = dict(values, driver=self.bus.get_unique_name(), token=token,
                      window_list=self.scripting.window_list,
                      active_window=self.scripting.active_window)
        path = os.path.join(self.folder, f"{token}.js")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text % {name: json.dumps(value) for name, value in values.items()})
        try:
            number = self.call("/Scripting", "org.kde.kwin.Scripting", "loadScript", "ss", path,
                               token)
            if number < 0:
                raise RuntimeError(f"KWin did not load the script {token}")
            self.call(self.scripting.script_object.format(number), "org.kde.kwin.Script", "run")
            deadline = time.monotonic() + 30
            context = GLib.MainContext.default()
            while token not in self.reports.received:
                if time.monotonic() > deadline:
                    raise RuntimeError("KWin's script did not report")
                if not context.iteration(False):
                    time.sleep(0.005)
            return self.reports.received.pop(token)
        finally:
            self.call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", "s", token)
            os.remove(path)

    def state(self) -> dict:
        return json.loads(self.script(LIST_WINDOWS))

    def all_windows(self) -> list:
        return self.state()["windows"]

    def window(self, window_id: str) -> dict:
        found = [w for w in self.all_windows() if w["id"] == window_id]
        if not found:
            raise RuntimeError(f"no window {window_id}")
        return found[0]

    def output(self) -> Rect:
        area = self.state()["output"]
        return Rect(area["x"], area["y"], area["width"], area["height"])

    def screenshot(self, rect: Rect) -> Picture:
        reading, writing = os.pipe()
        try:
            # KWin answers first, then writes the pixels and closes its end.
            pipe = dbus.types.UnixFd(writing)
            if self.in_qpainter:
                found = self.call("/org/tonvale/ScreenShot", "org.tonvale.ScreenShot",
                                  "CaptureArea", "iiuuh", *rect, pipe)
            else:
                found = self.call("/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                  "CaptureArea", "iiuua{sv}h", *rect,
                                  {"native-resolution": True}, pipe)
        finally:
            os.close(writing)
        with os.fdopen(reading, "rb") as pipe:
            data = pipe.read()
        width, height, stride = int(found["width"]), int(found["height"]), int(found["stride"])
        if int(found["format"]) not in BGRA_FORMATS:
            raise RuntimeError(f"KWin's picture has the unknown format {int(found['format'])}")
        return Picture.from_raw(width, height, data, "BGRX", stride)

    def geometry(self, window_id: str) -> Rect:
        found = self.window(window_id)
        return Rect(round(found["x"]), round(found["y"]), round(found["width"]),
                    round(found["height"]))

    def windows(self, name: str) -> list:
        return [w["id"] for w in self.all_windows() if w["caption"] == name and w["normal"]]

    def shown(self, window_id: str) -> bool:
        return any(w["id"] == window_id for w in self.all_windows())

    def dialogs(self, window_id: str) -> list:
        """The program's other top-level windows: its dialogs."""
        windows = self.all_windows()
        pid = next((w["pid"] for w in windows if w["id"] == window_id), None)
        if pid is None:
            raise RuntimeError(f"no window {window_id}")
        return [w["id"] for w in windows
                if w["pid"] == pid and w["id"] != window_id and not w["popup"]]

    def focus(self, window_id: str) -> None:
        self.script(ACTIVATE, window=window_id)

    def key(self, code: int) -> None:
        self.command(f"key {code} down")
        self.command(f"key {code} up")

    def enter_text(self, text: str) -> None:
        self.command(f"key {KEY_LEFTCTRL} down")
        self.key(KEY_A)
        self.command(f"key {KEY_LEFTCTRL} up")
        self.command(f"type {text}")
        self.key(KEY_ENTER)

    def key_return(self) -> None:
        self.key(KEY_ENTER)

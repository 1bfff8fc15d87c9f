"""A wlroots compositor, sway: swaymsg for the windows and their places, grim for pictures, a
virtual pointer (tests/wayland/virtual-pointer) to point and click, wtype to type."""

import json
import subprocess

from ..layout import Rect
from ..picture import Picture
from ..processes import run
from .wayland import WaylandDesktop


class Sway(WaylandDesktop):
    """The window system as sway shows it. Window ids are sway's container ids. grim's pictures
    show the pointer: callers move it away before a picture that must not have it."""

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
        # The text goes in through the clipboard, whole: typed key by key, Qt 6.11 on sway 1.12
        # at times lost the first character as the file name's completer opened. wl-copy serves
        # the text from a process of its own until it is pasted once. One keyboard for all the
        # keys: the client may lose the first key after the compositor hands it a new keyboard,
        # so a shift press and release go first.
        subprocess.run(["wl-copy", "--paste-once", text], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        run("wtype", "-M", "shift", "-m", "shift", "-M", "ctrl", "-k", "a", "-k", "v", "-m",
            "ctrl", "-k", "Return")

    @staticmethod
    def key_return() -> None:
        run("wtype", "-k", "Return")

#!/usr/bin/env python3
"""The program end to end: tonvale on a real display and sound server, driven like a user.

Usage: EndToEndTest.py TONVALE

Run it inside scripts/with-soundserver and scripts/with-display (X11), scripts/with-wayland (a
headless sway), scripts/with-kwin (a headless KWin) or scripts/with-gnome (a headless GNOME Shell)
(CTest does); without them it reports a skip (exit 77). A stereo tone of peak 0.5 is played into
the private null sink, whose monitor is the capture input. From screenshots the test then checks
the skin, the meter rows lit for that level, both gauges, each of the strip's four pictures and its
tooltip as clicks step through them; it drags the window by its title and by its last column, sees
a press on a gauge leave it where it is, and hovers the strip after the drags to see its tooltip
come up again with no click first; it opens a quieter tone through the open dialog and sees its
level; and it closes the window from its hotspot and sees the program exit 0 with its capture
stream gone. Every check polls until it holds, within a generous bound, so a slow machine only
makes it slower.
"""

import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from harness.desktops import display  # noqa: E402
from harness.layout import (  # noqa: E402
    BLACK, CLOSE_SPOT, GRID_GREEN, LEFT_GAUGE, LIME, METER, METER_COLUMNS, MODES, RED, RIGHT_GAUGE,
    STRIP, YELLOW, ZONE_COLOURS, Rect, dim, row_y, strip_mode)
from harness.picture import Picture  # noqa: E402
from harness.processes import assert_running, program_to_test, run, wait_for  # noqa: E402
from harness.sound import Playback  # noqa: E402
from harness.window import Window, pointer_away, tooltip_shot  # noqa: E402

SKIN = os.path.join(HERE, "..", "resources", "skin.png")

SILVER = 0xC0C0C0


# What the tones light: a peak of 0.5 lights rows 0-11 and holds its peak marker at row 12; a
# peak of 0.25 lights rows 0-9 with the marker at row 10. A level of 0.5 sets the gauges'
# progress to 50 of 80, shown as 62 %; 0.25 gives 25 of 80, 31 %.
LOUD = dict(peak=0.5, lit_rows=12, marker=12, percent=62)
QUIET = dict(peak=0.25, lit_rows=10, marker=10, percent=31)
LEFT_BAND, RIGHT_BAND = range(8, 25), range(40, 57)
TONE_HZ = 1000  # 48 samples a period: 21 or 22 falling crossings in the Spectrum's 1026 samples


def tone(peak: float, seconds: int) -> list:
    """sox effects that synthesise a sine of this peak, on every channel."""
    return ["synth", str(seconds), "sine", str(TONE_HZ), "vol", str(peak)]


class Problems(list):
    """The ways a picture differs from what is expected; empty when it is as expected."""

    def expect(self, ok: bool, message: str) -> None:
        if not ok:
            self.append(message)


class EndToEnd:
    def __init__(self, program: str, workdir: str):
        self.program = program
        self.workdir = workdir
        self.process = None
        self.window = None
        self.last_shot = None

    # -- driving --

    def start(self) -> None:
        environment = dict(os.environ, QT_QPA_PLATFORM=display().qt_platform)
        self.process = subprocess.Popen([self.program], env=environment,
                                        stdin=subprocess.DEVNULL)
        self.window = Window.find(self.process)
        # The pointer starts in the screen's middle, over the strip: away with it, so that no
        # tooltip covers the window before the test asks for one.
        pointer_away()
        self.window.focus()
        print(f"window {self.window.id} at {self.window.rect()}")

    def until(self, what: str, problems_of, timeout: float = 90) -> Picture:
        """Takes screenshots until problems_of(shot) finds none; returns that shot."""
        last = Problems()

        def probe():
            nonlocal last
            assert_running(self.process)
            self.last_shot = self.window.shot()
            last = problems_of(self.last_shot)
            return None if last else self.last_shot

        try:
            shot = wait_for(what, probe, timeout)
        except TimeoutError as timeout_error:
            shown = "; ".join(last[:6])
            if len(last) > 6:
                shown += f" (and {len(last) - 6} more)"
            raise AssertionError(f"{timeout_error}: {shown}") from None
        print(f"ok: {what}")
        return shot

    def capture_streams(self) -> int:
        """How many record streams of the program the sound server has. Through PipeWire's ALSA
        plugin a stream carries no process id, only the program's name."""
        streams = run("pactl", "list", "source-outputs")
        name = os.path.basename(self.program)
        return (streams.count(f'application.process.id = "{self.process.pid}"') +
                streams.count(f'application.name = "PipeWire ALSA [{name}]"'))

    # -- the skin, the meter and the gauges --

    def check_skin(self) -> None:
        skin = Picture.load(SKIN)
        title, slider = Rect(8, 3, 169, 15), Rect(76, 148, 105, 18)
        covered = [title, LEFT_GAUGE, RIGHT_GAUGE, STRIP, METER, slider]

        def problems(shot: Picture) -> Problems:
            found = Problems()
            for i in range(7):
                for x in (180 + i, 186 - i):
                    found.expect(shot.pixel(x, 6 + i) == YELLOW,
                                 f"close cross at ({x}, {6 + i})")
            for x0, x1 in ((7, 84), (86, 102), (104, 182)):
                found.expect(all(shot.pixel(x, 17) == BLACK for x in range(x0, x1 + 1)),
                             f"black cell x {x0}-{x1} at y 17")
            # Wherever no widget lies, the window shows its skin; its last column, its own black.
            for x, y, colour in shot.pixels():
                if not any(r.x <= x < r.x + r.w and r.y <= y < r.y + r.h for r in covered):
                    wanted = skin.pixel(x, y) if x < skin.width else BLACK
                    found.expect(colour == wanted,
                                 f"({x}, {y}) is {colour:06X}, not {wanted:06X}")
            return found

        self.until("the skin shows where no widget lies", problems)

    def meter_problems(self, shot: Picture, lit_rows: int, marker: int) -> Problems:
        """The rows below lit_rows and the marker row are lit, the rest dim; black between."""
        found = Problems()
        segment_colours = {}
        for row, zone in enumerate(ZONE_COLOURS):
            colour = zone if row < lit_rows or row == marker else dim(zone)
            for y in (row_y(row), row_y(row) + 1):
                segment_colours[y] = colour
        for x, y, colour in shot.crop(METER).pixels():
            x, y = x + METER.x, y + METER.y
            on_segment = y in segment_colours and any(x in c for c in METER_COLUMNS)
            wanted = segment_colours[y] if on_segment else BLACK
            found.expect(colour == wanted, f"meter ({x}, {y}) is {colour:06X}, not {wanted:06X}")
        return found

    @staticmethod
    def needle_angle(gauge: Picture) -> float:
        """The needle's direction in degrees (0 right, 90 up, 180 left), from its black pixels
        inside the silver half disc, about the middle of the disc's bottom row."""
        bottom = max(y for x, y, c in gauge.pixels() if c == SILVER)
        silver = [x for x in range(gauge.width) if gauge.pixel(x, bottom) == SILVER]
        centre_x, radius = (silver[0] + silver[-1]) / 2, (silver[-1] - silver[0]) / 2
        angles = []
        for x, y, colour in gauge.pixels():
            distance = math.hypot(x - centre_x, bottom - y)
            if colour == BLACK and y < bottom and 0.25 * radius < distance < 0.9 * radius:
                angles.append(math.degrees(math.atan2(bottom - y, x - centre_x)))
        return sum(angles) / len(angles) if angles else float("nan")

    def gauge_problems(self, shot: Picture, percent: int) -> Problems:
        """Both gauges look the same, the needle pointing at the percentage (left 0, right 100)."""
        found = Problems()
        left, right = shot.crop(LEFT_GAUGE), shot.crop(RIGHT_GAUGE)
        found.expect(left == right, "the two gauges differ")
        angle, wanted = self.needle_angle(left), 180 - 1.8 * percent
        found.expect(abs(angle - wanted) < 4, f"needle at {angle:.1f} degrees, not {wanted:.1f}")
        return found

    def check_level(self, level: dict) -> None:
        self.until(f"the meter lights rows 0-{level['lit_rows'] - 1}, marker at row "
                   f"{level['marker']}, for a peak of {level['peak']}",
                   lambda shot: self.meter_problems(shot, level["lit_rows"], level["marker"]))
        self.until(f"both gauges show {level['percent']} %",
                   lambda shot: self.gauge_problems(shot, level["percent"]))

    # -- the strip's pictures --

    @staticmethod
    def grid_or_black(x: int, y: int) -> int:
        return GRID_GREEN if x % 8 == 0 or y % 8 == 0 else BLACK

    def spectrum_problems(self, strip: Picture) -> Problems:
        # Left bars stand on even columns in lime, right bars on odd columns in red, from the
        # bottom row up; the tone's crossing counts, 21 and 22, raise the bars at columns 42-45.
        found = Problems()
        for x in range(strip.width):
            column = [strip.pixel(x, y) for y in range(strip.height)]
            bar = LIME if x % 2 == 0 else RED
            height = len(column) - next((i + 1 for i in reversed(range(len(column)))
                                         if column[i] != bar), 0)
            found.expect(height == 0 or x in range(42, 46), f"a bar at column {x}")
            for y, colour in enumerate(column[:strip.height - height]):
                found.expect(colour == self.grid_or_black(x, y),
                             f"strip ({x}, {y}) is {colour:06X}, not grid or black")
        bars = [x for x in range(42, 46) if strip.pixel(x, strip.height - 1) in (LIME, RED)]
        found.expect(any(x % 2 == 0 for x in bars) and any(x % 2 for x in bars),
                     "no left and right bar at columns 42-45")
        return found

    def scope_problems(self, strip: Picture, centre: int, bands: dict, least_columns: int
                       ) -> Problems:
        """The centre line spans row 32; each colour of the channels keeps to its bands of rows,
        8 rows either side of row 16 (left) or 48 (right), peak 0.5 of a quarter strip's 16 rows,
        and reaches at least least_columns columns in each band; the rest is grid or black."""
        found = Problems()
        columns = {(colour, band): set() for colour in bands for band in bands[colour]}
        for x, y, colour in strip.pixels():
            if y == 32:
                found.expect(colour == centre, f"centre line ({x}, 32) is {colour:06X}")
            elif colour in bands:
                band = next((band for band in bands[colour] if y in band), None)
                found.expect(band is not None, f"{colour:06X} at ({x}, {y}) is off its band")
                columns.get((colour, band), set()).add(x)
            else:
                found.expect(colour == self.grid_or_black(x, y),
                             f"strip ({x}, {y}) is {colour:06X}, not grid or black")
        for (colour, band), xs in columns.items():
            found.expect(len(xs) >= least_columns, f"{colour:06X} in rows {band.start}-"
                                                   f"{band.stop - 1} reaches {len(xs)} columns")
        return found

    def normal_scope_problems(self, strip: Picture) -> Problems:
        # Both traces are yellow; each is a line joined from column to column, so every column
        # has a pixel of each trace.
        return self.scope_problems(strip, RED, {YELLOW: (LEFT_BAND, RIGHT_BAND)}, strip.width)

    def filed_scope_problems(self, strip: Picture) -> Problems:
        # Filled columns, lime for the left channel and red for the right; a column whose value
        # rounds to 0 draws nothing, which for this tone is under a third of them.
        return self.scope_problems(strip, YELLOW, {LIME: (LEFT_BAND,), RED: (RIGHT_BAND,)},
                                   strip.width * 2 // 3)

    @staticmethod
    def show_problems(strip: Picture) -> Problems:
        # Rings on black, each in the colour value 0xFFFF - 300 s (red in its low byte), where
        # s = 32 - r and r = nearest((left + right) * 130): for this tone's samples s runs from
        # -98 to 162.
        found = Problems()
        rings = 0
        for x, y, colour in strip.pixels():
            if colour == BLACK:
                continue
            value = (colour >> 16) | (colour & 0xFF00) | ((colour & 0xFF) << 16)
            s, remainder = divmod(0xFFFF - value, 300)
            found.expect(remainder == 0 and -98 <= s <= 162, f"({x}, {y}) is {colour:06X}")
            rings += 1
        found.expect(rings > 0, "no ring")
        return found

    def check_pictures(self) -> None:
        """Steps the strip through its four pictures and back to the first, checking each picture
        and reading its tooltip; returns after the full round."""
        checks = {"Spectrum": self.spectrum_problems, "Normal Scope": self.normal_scope_problems,
                  "Filed Scope": self.filed_scope_problems, "Show": self.show_problems}
        tips = []
        for mode in MODES + MODES[:1]:
            self.until(f"the strip shows the {mode}",
                       lambda shot: self.picture_problems(shot, mode, checks[mode]))
            tips.append(self.tooltip())
            # The strip's lower right corner: the tooltip then opens below the strip.
            self.window.click(STRIP.x + STRIP.w - 5, STRIP.y + STRIP.h - 3)
            pointer_away()
        check_tooltips(tips)

    @staticmethod
    def picture_problems(shot: Picture, mode: str, problems_of) -> Problems:
        strip = shot.crop(STRIP)
        shown = strip_mode(strip)
        if shown != mode:
            return Problems([f"the strip shows {shown or 'no known picture'}"])
        return problems_of(strip)

    def tooltip(self) -> Picture:
        """Hovers over the strip until its tooltip is up and steady; returns its picture."""
        wait_for("no tooltip", lambda: tooltip_shot(self.window.rect()) is None)
        previous = None

        def steady():
            nonlocal previous
            # Qt arms a tooltip on pointer motion, and shows it only in the active window: each try
            # makes the window active again and moves the pointer a little. A try whose tooltip
            # does not come (seen once in a while under the sanitizers) gives way to the next.
            self.window.focus()
            self.window.hover(STRIP.x + STRIP.w - 6, STRIP.y + STRIP.h - 4)
            self.window.hover(STRIP.x + STRIP.w - 5, STRIP.y + STRIP.h - 3)
            try:
                shot = wait_for("the strip's tooltip",
                                lambda: tooltip_shot(self.window.rect()), timeout=10)
            except TimeoutError:
                return None
            same, previous = shot == previous, shot
            return shot if same else None

        return wait_for("a steady tooltip", steady)

    # -- dragging --

    def check_drag(self) -> None:
        """A press and move on a gauge leaves the window where it is; a drag on the title moves it
        by the drag's distance, and one on its last column (its own surface) back again. The
        window is where the drags put it only if the gauge's press moved nothing. After the drags,
        hovering the strip brings up its tooltip as before them, with no click first."""
        start = self.window.rect()
        by = (48, 32)
        self.window.drag(LEFT_GAUGE.x + 20, LEFT_GAUGE.y + 20, *by, moves=False)
        for what, (x, y), (dx, dy), (x0, y0) in (
                ("the title", (40, 10), by, (start.x + by[0], start.y + by[1])),
                ("the last column", (191, 100), (-by[0], -by[1]), (start.x, start.y))):
            self.window.drag(x, y, dx, dy)
            pointer_away()
            wait_for(f"the window at ({x0}, {y0}) after a drag on {what}",
                     lambda: self.window.rect()[:2] == (x0, y0))
            print(f"ok: a drag on {what} by ({dx}, {dy}) moves the window by as much")
        print("ok: a press and move on a gauge leaves the window where it was")
        shown = strip_mode(self.window.shot().crop(STRIP))
        read = read_tooltip(self.tooltip())
        assert read == shown, f"after the drags the tooltip of the {shown} reads {read}"
        print(f"ok: after the drags the strip's tooltip reads {read}, with no click first")

    # -- media and closing --

    def open_file(self, path: str) -> None:
        self.window.open_file(path)
        print(f"ok: opened {path} through the dialog")

    def close(self) -> None:
        self.window.click(*CLOSE_SPOT)
        status = self.process.wait(timeout=120)
        assert status == 0, f"tonvale exited with {status}"
        assert self.capture_streams() == 0, "the record stream outlived the program"
        print("ok: the close hotspot ends the program with 0, and its capture with it")

    def run(self) -> None:
        self.start()
        wait_for("the program's record stream", self.capture_streams)
        self.check_skin()
        with Playback(["-n"], tone(LOUD["peak"], 900)):
            self.check_level(LOUD)
            self.check_pictures()
        self.check_drag()
        quiet = os.path.join(self.workdir, "quiet.wav")
        run("sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "16", quiet,
            *tone(QUIET["peak"], 180))
        self.open_file(quiet)
        self.check_level(QUIET)
        self.close()

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def ink_size(picture: Picture, border: int) -> tuple:
    """Width and height of the box round the dark pixels (text), inside a border."""
    inked = [(x, y) for x, y, colour in picture.pixels()
             if border <= x < picture.width - border and border <= y < picture.height - border
             and sum(colour >> shift & 0xFF for shift in (0, 8, 16)) < 3 * 128]
    if not inked:
        return 0, 0
    xs, ys = [x for x, _ in inked], [y for _, y in inked]
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def read_tooltip(tip: Picture) -> str:
    """Which mode name the tooltip shows: the name whose text, set in the desktop's sans-serif
    font at the tooltip's 12 pixels (9 points at 96 dots an inch), is nearest in size to the
    tooltip's text. The names differ by 9 pixels and more; hinting moves a width by 2 or so."""
    font = run("fc-match", "-f", "%{file}", "sans-serif")
    tip_width, tip_height = ink_size(tip, border=1)
    distances = {}
    for name in MODES:
        text = Picture.decode(subprocess.run(
            ["convert", "-background", "white", "-fill", "black", "-font", font, "-pointsize",
             "12", f"label:{name}", "-depth", "8", "ppm:-"], capture_output=True,
            check=True).stdout)
        width, height = ink_size(text, border=0)
        distances[name] = abs(width - tip_width) + abs(height - tip_height)
    nearest = min(distances, key=distances.get)
    return nearest if distances[nearest] <= 5 else f"none of the names ({distances})"


def check_tooltips(tips: list) -> None:
    """The tooltips read, in order, as the four names and the first again."""
    read = [read_tooltip(tip) for tip in tips]
    assert read == list(MODES + MODES[:1]), f"the strip's tooltips read {read}"
    assert tips[0] == tips[-1], "the Spectrum's tooltip changed after a round"
    print(f"ok: the strip's tooltips read {', '.join(read)}")


def main() -> int:
    program = program_to_test(__doc__)
    with tempfile.TemporaryDirectory(prefix="tonvale-e2e.") as workdir:
        test = EndToEnd(program, workdir)
        try:
            test.run()
        except (AssertionError, TimeoutError) as failure:
            if test.last_shot:
                test.last_shot.save_png("EndToEndTest-last.png", scale=2)
                print("the last screenshot is in EndToEndTest-last.png", file=sys.stderr)
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            test.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())

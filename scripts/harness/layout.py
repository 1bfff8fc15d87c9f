"""The program's window as a user sees it: its layout in window pixels, its colours, and what its
meter and strip show, read off a picture of it."""

from typing import NamedTuple, Optional

from .picture import Picture


class Rect(NamedTuple):
    x: int
    y: int
    w: int
    h: int


# The window's layout, in window pixels.
WINDOW_SIZE = (192, 170)
STRIP = Rect(11, 72, 169, 65)
METER = Rect(86, 18, 16, 47)
LEFT_GAUGE = Rect(8, 20, 76, 45)
RIGHT_GAUGE = Rect(105, 20, 76, 45)
CLOSE_SPOT = (184, 7)
OPEN_SPOT = (26, 154)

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


def lit_meter_rows(shot: Picture) -> list:
    """The meter's rows that show lit, at their zone's full colour, in both columns."""
    return [row for row, zone in enumerate(ZONE_COLOURS)
            if all(shot.pixel(columns[0], row_y(row)) == zone for columns in METER_COLUMNS)]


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
    colours = set(strip.colours)
    if GRID_GREEN not in colours and colours != {BLACK}:
        return "Show"
    return None

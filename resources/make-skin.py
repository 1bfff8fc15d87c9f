#!/usr/bin/env python3
"""Draws the window's skin, resources/skin.png: 191 x 170 pixels, 24-bit RGB.

Fixed places (x to the right, y down, from 0); the window's controls lie over them:
  frame        dark outermost rows/columns 0 and 169, 0 and 190; light grey-blue lines x=1, x=189,
               y=1, y=167; darker blue-grey lines beside them at x=2, x=188, y=2, y=168
  title strip  rules y=4 and y=14, black with faint dark-blue lines between (under the title label)
  close cross  pure yellow 7 x 7 diagonal cross, x=180..186, y=6..12, black around it
  panel        lines y=16, x=6, x=183, double line y=139 and y=141
  cells        y=17..66, split by lines x=85 and x=103 into black cells x=7..84 (left gauge),
               86..102 (level meter), 104..182 (right gauge)
  rules        y=67, 69, 70; black strip y=71..138 (behind the paint box)
  bottom strip black, y=143..166: raised grey button with a yellow folder, x=15..40, y=147..162
               (under the open label); the volume slider sits on the black to its right
Usage: python3 resources/make-skin.py   (writes skin.png next to this script)
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 191, 170

BLACK = (0, 0, 0)
DARK = (18, 20, 28)  # outermost rows and columns
LIGHT = (129, 138, 158)  # frame and panel lines
SHADE = (70, 78, 98)  # the darker blue-grey beside the light lines
RULE = (96, 104, 126)  # title strip rules and the close box's edge
SCAN = (10, 16, 46)  # faint lines of the title strip
YELLOW = (255, 255, 0)

pixels = [[BLACK] * WIDTH for _ in range(HEIGHT)]


def fill(x0, y0, x1, y1, colour):
    """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def hline(y, x0, x1, colour):
    fill(x0, y, x1, y, colour)


def vline(x, y0, y1, colour):
    fill(x, y0, x, y1, colour)


def frame():
    fill(0, 0, WIDTH - 1, HEIGHT - 1, DARK)
    fill(1, 1, 189, 168, SHADE)
    fill(3, 3, 187, 166, BLACK)
    hline(1, 1, 189, LIGHT)
    hline(167, 1, 189, LIGHT)
    vline(1, 1, 167, LIGHT)
    vline(189, 1, 167, LIGHT)


def title_strip():
    hline(4, 3, 187, RULE)
    hline(14, 3, 187, RULE)
    for y in range(6, 14, 2):
        hline(y, 3, 176, SCAN)
    vline(178, 5, 13, RULE)  # edge of the close box
    for i in range(7):
        pixels[6 + i][180 + i] = YELLOW
        pixels[6 + i][186 - i] = YELLOW


def panel():
    hline(16, 6, 183, LIGHT)
    vline(6, 16, 141, LIGHT)
    vline(183, 16, 141, LIGHT)
    hline(139, 6, 183, LIGHT)
    hline(141, 6, 183, LIGHT)
    vline(85, 17, 66, LIGHT)
    vline(103, 17, 66, LIGHT)
    hline(67, 7, 182, LIGHT)
    hline(69, 7, 182, LIGHT)
    hline(70, 7, 182, SHADE)


FOLDER = [
    "..OOOOO.........",
    ".OyyyyyO........",
    "OyYYYYYYOOOOOOO.",
    "OyYYYYYYYYYYYYYO",
    "OyyyyyyyyyyyyyYOs",
    "OyYYYYYYYYYYYYYOs",
    "OyYYYYYYYYYYYYYOs",
    "OyYYYYYYYYYYYYYOs",
    "OyYYYYYYYYYYYYYOs",
    "OyYYYYYYYYYYYYYOs",
    "OOOOOOOOOOOOOOOOs",
    ".sssssssssssssss",
]
FOLDER_COLOURS = {
    "O": (120, 96, 0),  # outline
    "y": (255, 255, 160),  # lit edge and the lid's fold
    "Y": YELLOW,
    "s": (128, 128, 128),  # shadow on the button face
}


def open_button():
    x0, y0, x1, y1 = 15, 147, 40, 162
    fill(x0, y0, x1, y1, (192, 192, 192))
    hline(y0, x0, x1 - 1, (255, 255, 255))
    vline(x0, y0, y1 - 1, (255, 255, 255))
    hline(y1, x0, x1, (64, 64, 64))
    vline(x1, y0, y1, (64, 64, 64))
    hline(y1 - 1, x0 + 1, x1 - 1, (128, 128, 128))
    vline(x1 - 1, y0 + 1, y1 - 1, (128, 128, 128))
    for dy, row in enumerate(FOLDER):
        for dx, key in enumerate(row):
            if key != ".":
                pixels[y0 + 2 + dy][x0 + 5 + dx] = FOLDER_COLOURS[key]


def png(rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    frame()
    title_strip()
    panel()
    open_button()
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin.png")
    with open(path, "wb") as out:
        out.write(png(pixels))


if __name__ == "__main__":
    main()

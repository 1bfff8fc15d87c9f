"""Pictures of the screen and of files, as RGB pixels 0xRRGGBB, on Pillow."""

import array
import io
import sys

from PIL import Image

# The raw layout whose 32-bit words, in the machine's byte order, read as 0x00RRGGBB.
WORDS = "BGRX" if sys.byteorder == "little" else "XRGB"


class Picture:
    """An RGB picture with pixels as 0xRRGGBB."""

    def __init__(self, image: Image.Image):
        self.image = image if image.mode == "RGB" else image.convert("RGB")
        self.width, self.height = self.image.size
        # Every pixel's colour, row by row, read out of the image at once.
        self.colours = array.array("I", self.image.tobytes("raw", WORDS))

    @classmethod
    def decode(cls, data: bytes) -> "Picture":
        """A picture from a file's bytes, in any format Pillow reads (PPM, PNG...)."""
        return cls(Image.open(io.BytesIO(data)))

    @classmethod
    def load(cls, path: str) -> "Picture":
        with Image.open(path) as image:
            return cls(image.convert("RGB"))

    @classmethod
    def from_raw(cls, width: int, height: int, data: bytes, layout: str, stride: int
                 ) -> "Picture":
        """A picture from raw pixels in Pillow's layout (BGRX, ...), rows stride bytes apart."""
        return cls(Image.frombuffer("RGB", (width, height), data, "raw", layout, stride, 1))

    def pixel(self, x: int, y: int) -> int:
        return self.colours[y * self.width + x]

    def crop(self, rect: tuple) -> "Picture":
        """The part of the picture in rect: (x, y, width, height)."""
        x, y, width, height = rect
        return Picture(self.image.crop((x, y, x + width, y + height)))

    def pixels(self):
        """Yields (x, y, colour) for every pixel, row by row."""
        width = self.width
        for i, colour in enumerate(self.colours):
            yield i % width, i // width, colour

    def __eq__(self, other) -> bool:
        return isinstance(other, Picture) and (self.width, self.height, self.colours) == (
            other.width, other.height, other.colours)

    def save_png(self, path: str, scale: int = 1) -> None:
        """Writes the picture as a PNG, each pixel as a scale-by-scale block."""
        self.image.resize((self.width * scale, self.height * scale), Image.NEAREST).save(
            path, "PNG")

"""The file writers shared by the picture and sound scripts (make-art.py and
scripts/art/*.py): Windows bitmaps, icons and cursors, built from pictures
given as rows of colour indices, top row first.

It lives beside scripts/art/ rather than in it, because every script in
that folder is run as an art script by the build.
"""

import struct

# The program's sixteen text colours, in their order; pictures that draw
# with them agree with the program's colour palette.
TEXT_COLOURS = [
    (0, 0, 0), (191, 0, 0), (0, 191, 0), (191, 191, 0),
    (0, 0, 191), (191, 0, 191), (0, 191, 191), (128, 128, 128),
    (255, 255, 255), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (192, 192, 192),
]

# Black and white: the colour table of a monochrome cursor.
MONO_COLOURS = [(0, 0, 0), (255, 255, 255)]

# Pixels per metre written into the bitmaps' headers (72 dots an inch).
BMP_PPM = 2835


def pad256(colours):
    """The colours padded with black to a full 256-entry table."""
    return list(colours) + [(0, 0, 0)] * (256 - len(colours))


def image_rows(img):
    """The rows of a PIL image's pixel values, top row first."""
    w, h = img.size
    data = list(img.getdata())
    return [data[y * w:(y + 1) * w] for y in range(h)]


def split_clear(rows, clear):
    """Colour rows and mask rows of a picture whose `clear` pixels are
    see-through: in the colour rows they become index 0, in the mask rows
    they are the set bits (the screen shows there)."""
    colour = [[0 if v == clear else v for v in row] for row in rows]
    mask = [[v == clear for v in row] for row in rows]
    return colour, mask


def pack_pixels(rows, bits):
    """The pixel array of a bottom-up DIB: rows of indices packed at 1, 4
    or 8 bits a pixel (leftmost pixel in the high bits), each row padded
    to a multiple of 4 bytes.  At 4 bits only an index's low four bits
    count; at 1 bit any true value sets the bit."""
    out = bytearray()
    for row in reversed(rows):
        stride = ((len(row) * bits + 31) // 32) * 4
        if bits == 8:
            packed = bytearray(row)
        elif bits == 4:
            packed = bytearray(stride)
            for x, v in enumerate(row):
                packed[x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
        elif bits == 1:
            packed = bytearray(stride)
            for x, v in enumerate(row):
                if v:
                    packed[x // 8] |= 0x80 >> (x % 8)
        else:
            raise ValueError(f"no packing for {bits} bits a pixel")
        out += packed + bytes(stride - len(packed))
    return bytes(out)


def info_header(width, height, bits, image_size=0, ppm=0, used=0, important=0):
    """A 40-byte BITMAPINFOHEADER, uncompressed, one plane."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size,
                       ppm, ppm, used, important)


def colour_table(colours):
    """RGBQUAD entries (blue, green, red, 0) of (red, green, blue) colours."""
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)


def bmp_file(rows, bits, colours, important=None):
    """A whole .bmp: file header, info header, colour table and pixels.
    The header names every colour of the table as used and, unless
    `important` says otherwise, as important too (the files already
    shipped differ there, and are kept as they are)."""
    pixels = pack_pixels(rows, bits)
    if important is None:
        important = len(colours)
    header = info_header(len(rows[0]), len(rows), bits, len(pixels), BMP_PPM,
                         len(colours), important)
    table = colour_table(colours)
    offset = 14 + len(header) + len(table)
    return (struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
            + header + table + pixels)


def icon_image(rows, bits, colours, mask, record_size=False):
    """One image of an icon or cursor: the DIB (its height doubled, as it
    counts the colour rows and the mask rows together), its colour table,
    the colour pixels and the 1-bit mask.  record_size writes the pixel
    bytes' size into the header, which some of the shipped files do and
    the others leave 0.  Returns (width, height, bits, bytes) for
    icon_file."""
    w, h = len(rows[0]), len(rows)
    pixels = pack_pixels(rows, bits) + pack_pixels(mask, 1)
    header = info_header(w, h * 2, bits, len(pixels) if record_size else 0,
                         used=len(colours))
    return w, h, bits, header + colour_table(colours) + pixels


def icon_file(images, hotspot=None):
    """An .ico of images from icon_image or, given a hotspot (x, y), a .cur."""
    out = struct.pack("<HHH", 0, 1 if hotspot is None else 2, len(images))
    offset = 6 + 16 * len(images)
    for w, h, bits, blob in images:
        # A directory entry keeps an icon's planes and bit count where a
        # cursor's keeps its hotspot; a size of 256 is written as 0.
        a, b = (1, bits) if hotspot is None else hotspot
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 1 << bits, 0, a, b, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blob for _, _, _, blob in images)


def canvas(w, h, fill):
    """A paletted PIL image filled with one index, and a draw on it."""
    # Imported here: the scripts that draw without PIL do not need it.
    from PIL import Image, ImageDraw
    img = Image.new("P", (w, h), fill)
    return img, ImageDraw.Draw(img)


class PixelGrid:
    """A picture as rows of colour indices (px[y][x]) for the scripts that
    draw pixel by pixel; put clips to the picture."""

    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

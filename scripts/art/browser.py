#!/usr/bin/env python3
"""Draws the browser subsystem's pictures: the two 32x32 16-colour icons
of the Locate dialog, a green tick beside "(found)" and a red cross beside
"(not found)".

    browser.py --list      prints the file names it makes
    browser.py DIR         writes them into DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

FILES = ("found.ico", "notfound.ico")
SIZE = 32

# The 16 colours of the text colour table, which the icons draw with.
PALETTE = artlib.TEXT_COLOURS
DARK_GREEN, GREEN, DARK_RED, RED, GREY, WHITE = 2, 10, 1, 9, 7, 8


def thick_line(pixels, x0, y0, x1, y1, width, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0)) * 4 or 1
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i / steps
        y = y0 + (y1 - y0) * i / steps
        for dy in range(-width, width + 1):
            for dx in range(-width, width + 1):
                if dx * dx + dy * dy <= width * width:
                    px, py = int(round(x + dx)), int(round(y + dy))
                    if 0 <= px < SIZE and 0 <= py < SIZE:
                        pixels[py][px] = colour


def disc(pixels, colour, rim):
    c = (SIZE - 1) / 2
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= 14.5:
                pixels[y][x] = rim if d > 12.5 else colour


def mark(rim, colour, strokes):
    """A white disc with a coloured rim and thick strokes across it."""
    p = [[None] * SIZE for _ in range(SIZE)]
    disc(p, WHITE, rim)
    for x0, y0, x1, y1 in strokes:
        thick_line(p, x0, y0, x1, y1, 2, colour)
    return p


def found():
    return mark(DARK_GREEN, GREEN, [(8, 16, 13, 22), (13, 22, 23, 9)])


def not_found():
    return mark(DARK_RED, RED, [(10, 10, 21, 21), (21, 10, 10, 21)])


def icon(pixels):
    """An .ico of one 4-bit image; None pixels are transparent."""
    colour, mask = artlib.split_clear(pixels, None)
    return artlib.icon_file([artlib.icon_image(colour, 4, PALETTE, mask)])


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print(" ".join(FILES))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "found.ico").write_bytes(icon(found()))
    (out / "notfound.ico").write_bytes(icon(not_found()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

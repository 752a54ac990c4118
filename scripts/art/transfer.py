#!/usr/bin/python3
"""Draws the file transfer pop-up's skin and its cursors and icon.

    transfer.py --list    prints the file names it makes
    transfer.py OUTDIR    writes them into OUTDIR

xferbasic.bmp (227 x 205) is the whole face of the pop-up: a stone frame
with a title plate, a dark text display, a dark slot for the progress bar,
the HIDE button, the percentage box and the CANCEL button.
xfercontrols.bmp (191 x 60) holds the full bar at (0, 0), the pressed HIDE
button at (0, 19) and the pressed CANCEL button at (59, 19).  Both are
256-colour bitmaps (40-byte headers) sharing one colour table, since the
pop-up draws both through the palette made from the first.  The cursor is
a percent sign (the open hand is the program's shared move cursor); the icon is a small arrow over a page.
"""

import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

FILES = ["xferbasic.bmp", "xfercontrols.bmp", "xferpercent.cur", "xferpopup.ico"]

# ---- the shared 256-colour table ------------------------------------------------

def make_palette():
    pal = []
    for i in range(64):            # 0-63: stone greys, slightly warm
        v = 60 + i * 3
        pal.append((v + 6, v + 3, v))
    for i in range(32):            # 64-95: the dark display, blue-black
        pal.append((8 + i, 12 + i, 20 + i * 2))
    for i in range(32):            # 96-127: greens of the bar and the text
        pal.append((10 + i * 2, 60 + i * 5, 10 + i * 2))
    for i in range(32):            # 128-159: button bronze
        pal.append((90 + i * 4, 60 + i * 3, 30 + i * 2))
    for i in range(32):            # 160-191: title plate gold
        pal.append((120 + i * 4, 100 + i * 4, 30 + i * 2))
    while len(pal) < 256:          # the rest: a plain grey ramp
        v = (len(pal) - 192) * 4
        pal.append((v, v, v))
    pal[255] = (255, 255, 255)
    return pal

PALETTE = make_palette()
STONE, DISPLAY, GREEN, BRONZE, GOLD = 0, 64, 96, 128, 160


class Canvas(artlib.PixelGrid):
    # rect and bevel take inclusive corners.
    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def bevel(self, x0, y0, x1, y1, light, dark):
        for x in range(x0, x1 + 1):
            self.put(x, y0, light)
            self.put(x, y1, dark)
        for y in range(y0, y1 + 1):
            self.put(x0, y, light)
            self.put(x1, y, dark)


# A small 5 x 7 face for the few letters the skin carries.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
}


def text(canvas, x, y, s, c):
    for ch in s:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, b in enumerate(bits):
                if b == "1":
                    canvas.put(x + col, y + row, c)
        x += 6


def text_width(s):
    return len(s) * 6 - 1


def button(canvas, x, y, w, h, label, pressed):
    base = BRONZE + (8 if pressed else 18)
    canvas.rect(x, y, x + w - 1, y + h - 1, base)
    light, dark = (BRONZE + 4, BRONZE + 30) if pressed else (BRONZE + 31, BRONZE + 2)
    canvas.bevel(x, y, x + w - 1, y + h - 1, light, dark)
    canvas.bevel(x + 1, y + 1, x + w - 2, y + h - 2, light, dark)
    shift = 1 if pressed else 0
    tx = x + (w - text_width(label)) // 2 + shift
    ty = y + (h - 7) // 2 + shift
    text(canvas, tx, ty, label, 0 if not pressed else 224)


def draw_basic():
    rnd = random.Random(4101)
    c = Canvas(227, 205)
    for y in range(205):
        for x in range(227):
            c.px[y][x] = STONE + 20 + rnd.randrange(0, 24)
    # Mortar lines make the frame read as stone blocks.
    for y in range(0, 205, 14):
        for x in range(227):
            c.put(x, y, STONE + 6)
    for row, y in enumerate(range(0, 205, 14)):
        for x in range(7 * (row % 2), 227, 28):
            for yy in range(y, min(y + 14, 205)):
                c.put(x, yy, STONE + 6)
    c.bevel(0, 0, 226, 204, STONE + 63, STONE + 2)
    c.bevel(1, 1, 225, 203, STONE + 55, STONE + 8)
    # Title plate.
    c.rect(40, 10, 186, 30, GOLD + 14)
    c.bevel(40, 10, 186, 30, GOLD + 31, GOLD + 2)
    title = "FILE TRANSFER"
    text(c, 113 - text_width(title) // 2, 17, title, 0)
    # Dark text display.
    c.rect(14, 42, 212, 106, DISPLAY + 2)
    c.bevel(13, 41, 213, 107, STONE + 4, STONE + 60)
    # Bar slot.
    c.rect(16, 123, 210, 146, DISPLAY + 1)
    c.bevel(15, 122, 211, 147, STONE + 4, STONE + 60)
    # Buttons and the percentage box.
    button(c, 14, 155, 59, 37, "HIDE", False)
    button(c, 156, 153, 58, 41, "CANCEL", False)
    c.rect(97, 161, 136, 183, DISPLAY + 2)
    c.bevel(96, 160, 137, 184, STONE + 4, STONE + 60)
    return c


def draw_controls():
    c = Canvas(191, 60, DISPLAY)
    for x in range(191):
        for y in range(19):
            shade = 31 - abs(9 - y) * 3
            c.put(x, y, GREEN + max(4, shade - (x % 12 == 0) * 6))
    button(c, 0, 19, 59, 37, "HIDE", True)
    button(c, 59, 19, 58, 41, "CANCEL", True)
    return c


def bmp_bytes(canvas):
    return artlib.bmp_file(canvas.px, 8, PALETTE, important=0)


# ---- cursors and the icon ------------------------------------------------------

PERCENT = [
    "................................",
    "..XXX.........XX................",
    ".X...X.......XX.................",
    ".X...X......XX..................",
    ".X...X.....XX...................",
    "..XXX.....XX....................",
    ".........XX.....................",
    "........XX......................",
    ".......XX.......................",
    "......XX.....XXX................",
    ".....XX.....X...X...............",
    "....XX......X...X...............",
    "...XX.......X...X...............",
    "..XX.........XXX................",
]


def cursor_bytes(rows, hotspot):
    """A 32 x 32 monochrome cursor: the drawn pixels are black, everything
    else shows the screen."""
    grid = [row.ljust(32, ".") for row in rows] + ["." * 32] * (32 - len(rows))
    black = [[0] * 32 for _ in grid]
    mask = [[ch == "." for ch in row] for row in grid]
    image = artlib.icon_image(black, 1, artlib.MONO_COLOURS, mask, record_size=True)
    return artlib.icon_file([image], hotspot)


def icon_bytes():
    colours = [(0, 0, 0), (128, 128, 128), (255, 255, 255), (0, 160, 0), (192, 192, 192)] + [(0, 0, 0)] * 11
    px = [[None] * 32 for _ in range(32)]
    for y in range(4, 29):
        for x in range(6, 24):
            px[y][x] = 2 if 6 < x < 23 and 4 < y < 28 else 0
    for y in range(9, 26, 3):
        for x in range(9, 20):
            px[y][x] = 1
    for y in range(12, 26):
        for x in range(18, 30):
            if abs(y - 19) <= (x - 18) // 2 if x >= 24 else abs(y - 19) <= 2:
                px[y][x] = 3
    # None pixels are transparent.
    colour, mask = artlib.split_clear(px, None)
    return artlib.icon_file([artlib.icon_image(colour, 4, colours, mask, record_size=True)])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: transfer.py --list | OUTDIR")
    if sys.argv[1] == "--list":
        print(" ".join(FILES))
        return
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "xferbasic.bmp").write_bytes(bmp_bytes(draw_basic()))
    (out / "xfercontrols.bmp").write_bytes(bmp_bytes(draw_controls()))
    (out / "xferpercent.cur").write_bytes(cursor_bytes(PERCENT, (6, 7)))
    (out / "xferpopup.ico").write_bytes(icon_bytes())


if __name__ == "__main__":
    main()

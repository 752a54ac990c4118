#!/usr/bin/python3
"""Draws the WhiteSlate's skin: the tool faces, the strips' edges, the
corners, the title, the option label and the help line (8-bit bitmaps
sharing one 256-colour table), the blank drawing area (4-bit, the sixteen
text colours), the WhiteSlate icon and its cursors.

    whiteboard.py --list     names the files it makes
    whiteboard.py OUTDIR     writes them there
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

TEXT_COLOURS = artlib.TEXT_COLOURS


def skin_palette():
    """The sixteen text colours, then ramps of warm wood, slate blue and
    grey, padded to 256 with black."""
    pal = list(TEXT_COLOURS)
    for i in range(64):
        t = i / 63
        pal.append((int(70 + 150 * t), int(50 + 130 * t), int(30 + 110 * t)))
    for i in range(64):
        t = i / 63
        pal.append((int(30 + 190 * t), int(38 + 185 * t), int(70 + 160 * t)))
    for i in range(64):
        v = int(255 * i / 63)
        pal.append((v, v, v))
    pal.append((24, 132, 24))
    pal.append((8, 33, 99))
    return artlib.pad256(pal)


PALETTE = skin_palette()
_nearest = {}


def ix(rgb):
    """The palette index nearest to a colour."""
    if rgb not in _nearest:
        _nearest[rgb] = min(range(len(PALETTE)),
                            key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgb)))
    return _nearest[rgb]


class Canvas(artlib.PixelGrid):
    # rect and frame take the right and bottom edges exclusive.
    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = c

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            for dx in range(width):
                for dy in range(width):
                    self.put(int(round(x)) + dx - width // 2, int(round(y)) + dy - width // 2, c)

    def ellipse(self, x0, y0, x1, y1, c, fill=None):
        cx, cy = (x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2
        rx, ry = max((x1 - x0) / 2, 0.5), max((y1 - y0) / 2, 0.5)
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if d <= 1.0:
                    inner = ((x - cx) / max(rx - 1, 0.5)) ** 2 + ((y - cy) / max(ry - 1, 0.5)) ** 2
                    if inner > 1.0:
                        self.put(x, y, c)
                    elif fill is not None:
                        self.put(x, y, fill)


# A tiny 5 by 7 face for the few words the skin carries.
GLYPHS = {
    "W": ["10001", "10001", "10001", "10101", "10101", "11011", "10001"],
    "h": ["10000", "10000", "10110", "11001", "10001", "10001", "10001"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "?": ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}


def text(cv, s, x, y, c, scale=1):
    for ch in s:
        g = GLYPHS.get(ch)
        if g:
            for r, bits in enumerate(g):
                for k, b in enumerate(bits):
                    if b == "1":
                        cv.rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c)
        x += 6 * scale


def write_bmp(path, cv, palette=PALETTE, bits=8):
    path.write_bytes(artlib.bmp_file(cv.px, bits, palette))


# --- the skin -------------------------------------------------------------------

WOOD = [ix((70 + int(150 * t / 10), 50 + int(130 * t / 10), 30 + int(110 * t / 10))) for t in range(11)]
BLACK, WHITE, GREY, SILVER = ix((0, 0, 0)), ix((255, 255, 255)), ix((128, 128, 128)), ix((192, 192, 192))
RED, BLUE, GREEN, YELLOW = ix((255, 0, 0)), ix((0, 0, 255)), ix((0, 191, 0)), ix((255, 255, 0))
SLATE = [ix((30 + int(190 * t / 10), 38 + int(185 * t / 10), 70 + int(160 * t / 10))) for t in range(11)]


def face(cv, x, down):
    """A bevelled 32 by 32 button at x, up in the top row, down below."""
    y = 32 if down else 0
    cv.rect(x, y, x + 32, y + 32, WOOD[6] if not down else WOOD[5])
    light, dark = (WOOD[10], WOOD[2]) if not down else (WOOD[2], WOOD[9])
    cv.rect(x, y, x + 32, y + 2, light)
    cv.rect(x, y, x + 2, y + 32, light)
    cv.rect(x, y + 30, x + 32, y + 32, dark)
    cv.rect(x + 30, y, x + 32, y + 32, dark)
    return x + (1 if down else 0), y + (1 if down else 0)


def tools():
    cv = Canvas(580, 64, WOOD[5])
    pictures = {
        0: lambda c, x, y: (c.line(x + 8, y + 24, x + 22, y + 8, BLACK, 2), c.line(x + 22, y + 8, x + 25, y + 6, YELLOW, 2),
                            c.line(x + 6, y + 26, x + 9, y + 23, BLACK)),
        32: lambda c, x, y: c.line(x + 6, y + 25, x + 25, y + 6, BLACK, 2),
        64: lambda c, x, y: c.frame(x + 6, y + 8, x + 26, y + 24, BLACK),
        96: lambda c, x, y: text(c, "A", x + 8, y + 6, BLACK, 3),
        128: lambda c, x, y: (c.rect(x + 7, y + 7, x + 16, y + 25, BLACK), c.rect(x + 16, y + 7, x + 25, y + 25, RED)),
        160: lambda c, x, y: c.ellipse(x + 5, y + 8, x + 27, y + 24, BLACK),
        192: lambda c, x, y: (c.rect(x + 7, y + 7, x + 25, y + 25, WHITE), c.frame(x + 7, y + 7, x + 25, y + 25, BLACK)),
        224: lambda c, x, y: (c.line(x + 8, y + 16, x + 16, y + 9, BLUE, 2), c.line(x + 8, y + 16, x + 16, y + 23, BLUE, 2),
                              c.line(x + 9, y + 16, x + 25, y + 16, BLUE, 2)),
        256: lambda c, x, y: (c.frame(x + 6, y + 6, x + 20, y + 20, BLACK), c.frame(x + 12, y + 12, x + 26, y + 26, BLACK)),
        288: lambda c, x, y: text(c, "?", x + 8, y + 6, BLUE, 3),
        320: lambda c, x, y: c.rect(x + 8, y + 20, x + 24, y + 24, BLACK),
        352: lambda c, x, y: (c.line(x + 8, y + 8, x + 23, y + 23, RED, 3), c.line(x + 23, y + 8, x + 8, y + 23, RED, 3)),
        516: lambda c, x, y: (c.rect(x + 12, y + 5, x + 20, y + 18, WOOD[1]), c.rect(x + 10, y + 18, x + 22, y + 27, BLUE)),
        548: lambda c, x, y: (c.ellipse(x + 5, y + 6, x + 15, y + 16, BLACK, SILVER), c.ellipse(x + 17, y + 6, x + 27, y + 16, BLACK, SILVER),
                              c.rect(x + 4, y + 18, x + 16, y + 27, BLUE), c.rect(x + 16, y + 18, x + 28, y + 27, GREEN)),
    }
    for x in list(pictures) + [384]:
        for down in (False, True):
            fx, fy = face(cv, x, down)
            if x in pictures:
                pictures[x](cv, fx, fy)
    # The switch faces: on and off, a lit and an unlit lamp.
    for x, colour in ((416, ix((24, 132, 24))), (448, ix((8, 33, 99)))):
        for row in (0, 32):
            cv.rect(x, row, x + 32, row + 32, colour)
            cv.frame(x, row + 8, x + 32, row + 24, BLACK)
    cv.rect(480, 0, 516, 64, WOOD[4])
    return cv


def help_area():
    cv = Canvas(11, 18, SLATE[8])
    for row, c in ((0, SLATE[3]), (1, SLATE[3]), (2, SLATE[1]), (14, ix((214, 214, 214))),
                   (15, SLATE[3]), (16, SLATE[3]), (17, SLATE[3])):
        cv.rect(0, row, 11, row + 1, c)
    for x in range(5):
        cv.rect(x, 3 + x // 2, x + 1, 14 - x // 2, SLATE[4 + x])
        cv.rect(10 - x, 3 + x // 2, 11 - x, 14 - x // 2, SLATE[4 + x])
    return cv


def corners():
    cv = Canvas(80, 80, WOOD[5])
    for qx in (0, 40):
        for qy in (0, 40):
            for i in range(6):
                cv.frame(qx + i, qy + i, qx + 40 - i, qy + 40 - i, WOOD[10 - i])
            # A grip of three ridges towards the frame's outer corner.
            ox = qx + (6 if qx == 0 else 34)
            oy = qy + (6 if qy == 0 else 34)
            sx = 1 if qx == 0 else -1
            sy = 1 if qy == 0 else -1
            for k in range(3):
                d = 8 + 6 * k
                cv.line(ox + sx * d, oy, ox, oy + sy * d, WOOD[1], 2)
    return cv


def horiz_edge():
    cv = Canvas(3, 40)
    for y in range(40):
        shade = 10 - abs(y - 14) // 3
        cv.rect(0, y, 3, y + 1, WOOD[max(2, min(10, shade))])
    return cv


def vert_edge():
    cv = Canvas(40, 2)
    for x in range(40):
        shade = 10 - abs(x - 14) // 3
        cv.rect(x, 0, x + 1, 2, WOOD[max(2, min(10, shade))])
    return cv


def name():
    cv = Canvas(355, 32, WOOD[7])
    cv.frame(0, 0, 355, 32, WOOD[2])
    text(cv, "WhiteSlate", 12, 5, WOOD[0], 3)
    text(cv, "WhiteSlate", 11, 4, WHITE, 3)
    return cv


def options_label():
    cv = Canvas(43, 32, WOOD[8])
    cv.frame(0, 0, 43, 32, WOOD[3])
    return cv


def draw_area():
    return Canvas(560, 382, 8)


# --- icon and cursors -------------------------------------------------------------

def write_ico(path):
    cv = Canvas(32, 32, 8)
    cv.frame(0, 0, 32, 32, 0)
    cv.rect(1, 1, 31, 6, 7)
    cv.line(5, 26, 26, 10, 9, 2)
    cv.ellipse(8, 10, 20, 22, 12)
    opaque = Canvas(32, 32, 0)  # an empty mask: every pixel is drawn
    image = artlib.icon_image(cv.px, 4, TEXT_COLOURS, opaque.px)
    path.write_bytes(artlib.icon_file([image]))


def write_cur(path, shape, hot):
    """A 32 by 32 monochrome cursor: shape lists (x, y) pixels drawn black
    with a white outline; the rest is transparent."""
    black = set(shape)
    white = set()
    for (x, y) in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in black and 0 <= p[0] < 32 and 0 <= p[1] < 32:
                    white.add(p)
    xor = Canvas(32, 32, 0)
    andm = Canvas(32, 32, 1)
    for (x, y) in black | white:
        andm.put(x, y, 0)
    for (x, y) in white:
        xor.put(x, y, 1)
    image = artlib.icon_image(xor.px, 1, artlib.MONO_COLOURS, andm.px)
    path.write_bytes(artlib.icon_file([image], hot))


def pts_line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return [(x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n) for i in range(n + 1)]


def arrow_shape():
    pts = []
    for y in range(16):
        for x in range(0, y // 2 + 1):
            pts.append((x, y))
    pts += [(x, y) for y in range(12, 20) for x in range(y // 2 - 2, y // 2 + 1)]
    return pts


CURSORS = {
    "wbarrow.cur": (arrow_shape(), (0, 0)),
    "wbpencil.cur": (pts_line(1, 15, 14, 2) + pts_line(2, 15, 15, 2) + pts_line(0, 16, 2, 14), (0, 16)),
    "wbtext.cur": ([(x, 0) for x in range(3, 10)] + [(6, y) for y in range(16)] + [(x, 15) for x in range(3, 10)], (6, 8)),
    "wbshape.cur": ([(8, y) for y in range(17)] + [(x, 8) for x in range(17)], (8, 8)),
    "wbhand.cur": ([(x, y) for x in range(4, 13) for y in range(6, 16)] + [(x, y) for x in (4, 6, 8, 10) for y in range(0, 6)],
                   (6, 0)),
    "wbcortl.cur": (pts_line(0, 0, 15, 15) + [(x, 0) for x in range(6)] + [(0, y) for y in range(6)], (0, 0)),
    "wbcorbr.cur": (pts_line(0, 0, 15, 15) + [(15 - x, 15) for x in range(6)] + [(15, 15 - y) for y in range(6)], (15, 15)),
    "wbcortr.cur": (pts_line(15, 0, 0, 15) + [(15 - x, 0) for x in range(6)] + [(15, y) for y in range(6)], (15, 0)),
    "wbcorbl.cur": (pts_line(15, 0, 0, 15) + [(x, 15) for x in range(6)] + [(0, 15 - y) for y in range(6)], (0, 15)),
}

BITMAPS = {
    "wbtools.bmp": tools,
    "wbhelp.bmp": help_area,
    "wbcorner.bmp": corners,
    "wbhedge.bmp": horiz_edge,
    "wbvedge.bmp": vert_edge,
    "wbname.bmp": name,
    "wbopts.bmp": options_label,
}


def names():
    return ["wbdraw.bmp", "wbslate.ico"] + list(BITMAPS) + list(CURSORS)


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print(" ".join(names()))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_bmp(out / "wbdraw.bmp", draw_area(), TEXT_COLOURS, 4)
    write_ico(out / "wbslate.ico")
    for file, make in BITMAPS.items():
        write_bmp(out / file, make())
    for file, (shape, hot) in CURSORS.items():
        write_cur(out / file, shape, hot)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

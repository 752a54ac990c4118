#!/usr/bin/python3
"""Draws the toolbar strips, the status bar's lights and answering-machine
icons and the program icon, and writes them as 16-colour bitmaps (40-byte
BITMAPINFOHEADER) and an .ico into the directory given on the command line.

Every picture uses the program's sixteen text colours, in their order, as
its colour table, so the art and the colour palette of the main toolbar
agree.  The status bar's pictures keep to black, the two greys, white, blue
and magenta for what should follow the user's colour scheme (the program
fits those to the system colours when it loads them).

    make-art.py OUTDIR
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parent))
import artlib  # noqa: E402  (found through the path set just above)

PALETTE = artlib.TEXT_COLOURS
(BLACK, DKRED, DKGREEN, OLIVE, NAVY, PURPLE, TEAL, GREY,
 WHITE, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, SILVER) = range(16)
CLEAR = 255  # nothing drawn: the layer below shows


# --- writing -----------------------------------------------------------------

def write_bmp(path, img):
    """A 4-bit bitmap of a 'P' image whose pixels are indices 0-15."""
    path.write_bytes(artlib.bmp_file(artlib.image_rows(img), 4, PALETTE))


def write_ico(path, images):
    """An icon of several sizes; pixels of CLEAR are transparent."""
    entries = []
    for img in images:
        colour, mask = artlib.split_clear(artlib.image_rows(img), CLEAR)
        entries.append(artlib.icon_image(colour, 4, PALETTE, mask))
    path.write_bytes(artlib.icon_file(entries))


# --- drawing helpers -----------------------------------------------------------

def luminance(index):
    r, g, b = PALETTE[index]
    return (299 * r + 587 * g + 114 * b) // 1000


def paste_layer(dst, layer, dx, dy, recolour=None):
    """Copies the drawn pixels of a layer onto dst at (dx, dy).  With
    recolour, only the dark pixels (the picture's outlines) are copied, all
    in that colour: the engraved look of a disabled button."""
    src = layer.load()
    out = dst.load()
    w, h = layer.size
    for y in range(h):
        for x in range(w):
            v = src[x, y]
            if v == CLEAR or (recolour is not None and luminance(v) >= 120):
                continue
            tx, ty = x + dx, y + dy
            if 0 <= tx < dst.size[0] and 0 <= ty < dst.size[1]:
                out[tx, ty] = recolour if recolour is not None else v


def raised(d, w, h):
    d.rectangle([0, 0, w - 1, h - 1], fill=SILVER)
    d.line([0, 0, w - 2, 0], fill=WHITE)
    d.line([0, 0, 0, h - 2], fill=WHITE)
    d.line([0, h - 1, w - 1, h - 1], fill=BLACK)
    d.line([w - 1, 0, w - 1, h - 1], fill=BLACK)
    d.line([1, h - 2, w - 2, h - 2], fill=GREY)
    d.line([w - 2, 1, w - 2, h - 2], fill=GREY)


def sunken(d, w, h):
    d.rectangle([0, 0, w - 1, h - 1], fill=SILVER)
    d.line([0, 0, w - 1, 0], fill=BLACK)
    d.line([0, 0, 0, h - 1], fill=BLACK)
    d.line([1, 1, w - 2, 1], fill=GREY)
    d.line([1, 1, 1, h - 2], fill=GREY)
    d.line([0, h - 1, w - 1, h - 1], fill=WHITE)
    d.line([w - 1, 0, w - 1, h - 1], fill=WHITE)


def strip(icons, w, h, sample_frame=None):
    """Three rows of buttons: normal, checked or pressed, disabled."""
    img = Image.new("P", (w * len(icons), h * 3), SILVER)
    img.putpalette([c for rgb in PALETTE for c in rgb] + [0] * (3 * 240))
    for i, draw_icon in enumerate(icons):
        layer, ld = artlib.canvas(w, h, CLEAR)
        draw_icon(ld, w, h)
        for row in range(3):
            cell, cd = artlib.canvas(w, h, SILVER)
            if row == 1:
                sunken(cd, w, h)
                paste_layer(cell, layer, 1, 1)
            else:
                raised(cd, w, h)
                if row == 0:
                    paste_layer(cell, layer, 0, 0)
                else:
                    paste_layer(cell, layer, 1, 1, WHITE)
                    paste_layer(cell, layer, 0, 0, GREY)
            if row == 2 and sample_frame is not None and i == sample_frame:
                cell, cd = artlib.canvas(w, h, SILVER)
                draw_sample_frame(cd, w, h)
            img.paste(cell, (i * w, row * h))
    return img


def draw_sample_frame(d, w, h):
    """The main bar's colour sample sits in this frame (the program fills
    the inside with the current colours)."""
    raised(d, w, h)
    d.rectangle([3, 3, w - 8, h - 4], outline=GREY)
    d.line([3, h - 4, w - 8, h - 4], fill=WHITE)
    d.line([w - 8, 3, w - 8, h - 4], fill=WHITE)


def s(v, scale):
    return int(round(v * scale))


# --- button pictures: each takes the draw, width and height ----------------------
# Coordinates are given for a 32 x 29 button and scaled for the small bar.

def scaled(fn):
    def draw(d, w, h):
        fn(d, (w - 1) / 31.0, (h - 1) / 28.0)
    return draw


@scaled
def pic_send_file(d, sx, sy):
    # A page with a turned corner and an arrow leaving it.
    page = [(s(6, sx), s(4, sy)), (s(17, sx), s(4, sy)), (s(21, sx), s(8, sy)),
            (s(21, sx), s(24, sy)), (s(6, sx), s(24, sy))]
    d.polygon(page, fill=WHITE, outline=BLACK)
    d.line([s(17, sx), s(4, sy), s(17, sx), s(8, sy), s(21, sx), s(8, sy)], fill=BLACK)
    for y in (12, 16, 20):
        d.line([s(9, sx), s(y, sy), s(17, sx), s(y, sy)], fill=GREY)
    d.polygon([(s(18, sx), s(13, sy)), (s(24, sx), s(13, sy)), (s(24, sx), s(9, sy)),
               (s(29, sx), s(16, sy)), (s(24, sx), s(23, sy)), (s(24, sx), s(19, sy)),
               (s(18, sx), s(19, sy))], fill=BLUE, outline=NAVY)


def handset(d, sx, sy, colour, dark, lifted):
    if lifted:
        # Receiver held up at an angle, ear piece high and mouth piece low.
        d.line([s(9, sx), s(20, sy), s(21, sx), s(8, sy)], fill=colour, width=max(1, s(4, sx)))
        d.ellipse([s(4, sx), s(17, sy), s(12, sx), s(24, sy)], fill=colour, outline=dark)
        d.ellipse([s(18, sx), s(4, sy), s(26, sx), s(11, sy)], fill=colour, outline=dark)
    else:
        # Receiver laid down flat on the cradle.
        d.line([s(8, sx), s(12, sy), s(24, sx), s(12, sy)], fill=colour, width=max(1, s(4, sx)))
        d.ellipse([s(3, sx), s(9, sy), s(11, sx), s(17, sy)], fill=colour, outline=dark)
        d.ellipse([s(21, sx), s(9, sy), s(29, sx), s(17, sy)], fill=colour, outline=dark)
        d.rectangle([s(7, sx), s(18, sy), s(25, sx), s(24, sy)], fill=dark)


@scaled
def pic_connect(d, sx, sy):
    handset(d, sx, sy, GREEN, DKGREEN, True)


@scaled
def pic_hang_up(d, sx, sy):
    handset(d, sx, sy, RED, DKRED, False)


@scaled
def pic_cruise(d, sx, sy):
    # A globe with its meridians and parallels.
    box = [s(5, sx), s(3, sy), s(26, sx), s(25, sy)]
    d.ellipse(box, fill=CYAN, outline=NAVY)
    d.ellipse([s(11, sx), s(3, sy), s(20, sx), s(25, sy)], outline=NAVY)
    d.line([s(15.5, sx), s(3, sy), s(15.5, sx), s(25, sy)], fill=NAVY)
    d.line([s(5, sx), s(14, sy), s(26, sx), s(14, sy)], fill=NAVY)
    d.line([s(7, sx), s(8, sy), s(24, sx), s(8, sy)], fill=NAVY)
    d.line([s(7, sx), s(20, sy), s(24, sx), s(20, sy)], fill=NAVY)
    d.polygon([(s(8, sx), s(10, sy)), (s(14, sx), s(9, sy)), (s(13, sx), s(17, sy)),
               (s(9, sx), s(15, sy))], fill=GREEN)


@scaled
def pic_voice(d, sx, sy):
    # A microphone on its stand.
    d.rounded_rectangle([s(12, sx), s(3, sy), s(19, sx), s(16, sy)], radius=max(1, s(3, sx)),
                        fill=GREY, outline=BLACK)
    for y in (6, 9, 12):
        d.line([s(13, sx), s(y, sy), s(18, sx), s(y, sy)], fill=BLACK)
    d.arc([s(9, sx), s(8, sy), s(22, sx), s(20, sy)], 0, 180, fill=BLACK)
    d.line([s(15.5, sx), s(20, sy), s(15.5, sx), s(24, sy)], fill=BLACK)
    d.line([s(10, sx), s(24, sy), s(21, sx), s(24, sy)], fill=BLACK)


def head(d, cx, top, sx, sy, colour):
    d.ellipse([s(cx - 3, sx), s(top, sy), s(cx + 3, sx), s(top + 6, sy)], fill=colour, outline=BLACK)
    d.pieslice([s(cx - 6, sx), s(top + 7, sy), s(cx + 6, sx), s(top + 19, sy)], 180, 360,
               fill=colour, outline=BLACK)


@scaled
def pic_conference(d, sx, sy):
    # Three people at a table.
    head(d, 8, 6, sx, sy, BLUE)
    head(d, 24, 6, sx, sy, GREEN)
    head(d, 16, 3, sx, sy, RED)
    d.rectangle([s(3, sx), s(20, sy), s(29, sx), s(24, sy)], fill=OLIVE, outline=BLACK)


@scaled
def pic_sound(d, sx, sy):
    # A loudspeaker with sound waves.
    d.polygon([(s(5, sx), s(11, sy)), (s(10, sx), s(11, sy)), (s(17, sx), s(5, sy)),
               (s(17, sx), s(23, sy)), (s(10, sx), s(17, sy)), (s(5, sx), s(17, sy))],
              fill=NAVY, outline=BLACK)
    d.arc([s(14, sx), s(9, sy), s(22, sx), s(19, sy)], 300, 60, fill=BLACK)
    d.arc([s(15, sx), s(5, sy), s(27, sx), s(23, sy)], 300, 60, fill=BLACK)


@scaled
def pic_clear(d, sx, sy):
    # An eraser wiping a written line away.
    d.line([s(3, sx), s(22, sy), s(12, sx), s(22, sy)], fill=BLUE)
    d.line([s(3, sx), s(18, sy), s(9, sx), s(18, sy)], fill=BLUE)
    d.polygon([(s(12, sx), s(19, sy)), (s(22, sx), s(6, sy)), (s(29, sx), s(11, sy)),
               (s(19, sx), s(24, sy))], fill=WHITE, outline=BLACK)
    d.polygon([(s(12, sx), s(19, sy)), (s(16, sx), s(14, sy)), (s(23, sx), s(19, sy)),
               (s(19, sx), s(24, sy))], fill=MAGENTA, outline=BLACK)


@scaled
def pic_whiteslate(d, sx, sy):
    # A whiteboard on an easel with a drawn curve and a pen.
    d.rectangle([s(3, sx), s(3, sy), s(25, sx), s(19, sy)], fill=WHITE, outline=BLACK)
    d.line([s(6, sx), s(15, sy), s(11, sx), s(7, sy), s(15, sx), s(13, sy), s(21, sx), s(6, sy)],
           fill=RED)
    d.line([s(8, sx), s(19, sy), s(5, sx), s(25, sy)], fill=BLACK)
    d.line([s(20, sx), s(19, sy), s(23, sx), s(25, sy)], fill=BLACK)
    d.line([s(24, sx), s(22, sy), s(29, sx), s(12, sy)], fill=BLUE, width=max(1, s(2, sx)))


@scaled
def pic_whitepages(d, sx, sy):
    # A directory book with a magnifying glass.
    d.rectangle([s(4, sx), s(3, sy), s(19, sx), s(25, sy)], fill=WHITE, outline=BLACK)
    d.line([s(7, sx), s(3, sy), s(7, sx), s(25, sy)], fill=GREY)
    for y in (8, 12, 16):
        d.line([s(10, sx), s(y, sy), s(16, sx), s(y, sy)], fill=BLACK)
    d.ellipse([s(15, sx), s(11, sy), s(25, sx), s(21, sy)], fill=CYAN, outline=BLACK)
    d.line([s(24, sx), s(20, sy), s(29, sx), s(25, sy)], fill=BLACK, width=max(1, s(2, sx)))


@scaled
def pic_private(d, sx, sy):
    # A padlock: a conversation of two.
    d.arc([s(9, sx), s(2, sy), s(22, sx), s(18, sy)], 180, 360, fill=BLACK, width=max(1, s(2, sx)))
    d.line([s(9, sx), s(10, sy), s(9, sx), s(13, sy)], fill=BLACK, width=max(1, s(2, sx)))
    d.line([s(22, sx), s(10, sy), s(22, sx), s(13, sy)], fill=BLACK, width=max(1, s(2, sx)))
    d.rectangle([s(6, sx), s(13, sy), s(25, sx), s(26, sy)], fill=YELLOW, outline=BLACK)
    d.rectangle([s(15, sx), s(17, sy), s(16, sx), s(22, sy)], fill=BLACK)


@scaled
def pic_homepage(d, sx, sy):
    # A house.
    d.polygon([(s(3, sx), s(14, sy)), (s(16, sx), s(3, sy)), (s(29, sx), s(14, sy))],
              fill=RED, outline=BLACK)
    d.rectangle([s(7, sx), s(14, sy), s(25, sx), s(26, sy)], fill=WHITE, outline=BLACK)
    d.rectangle([s(14, sx), s(18, sy), s(19, sx), s(26, sy)], fill=OLIVE, outline=BLACK)


@scaled
def pic_picture(d, sx, sy):
    # A framed portrait.
    d.rectangle([s(4, sx), s(3, sy), s(27, sx), s(25, sy)], fill=OLIVE, outline=BLACK)
    d.rectangle([s(7, sx), s(6, sy), s(24, sx), s(22, sy)], fill=CYAN)
    d.ellipse([s(12, sx), s(8, sy), s(19, sx), s(15, sy)], fill=YELLOW, outline=BLACK)
    d.pieslice([s(9, sx), s(15, sy), s(22, sx), s(28, sy)], 180, 360, fill=BLUE)


@scaled
def pic_profile(d, sx, sy):
    # A person's card.
    d.rectangle([s(3, sx), s(5, sy), s(28, sx), s(24, sy)], fill=WHITE, outline=BLACK)
    d.ellipse([s(6, sx), s(8, sy), s(13, sx), s(15, sy)], fill=YELLOW, outline=BLACK)
    d.pieslice([s(5, sx), s(15, sy), s(14, sx), s(26, sy)], 180, 360, fill=BLUE)
    for y in (10, 14, 18):
        d.line([s(16, sx), s(y, sy), s(25, sx), s(y, sy)], fill=BLACK)


@scaled
def pic_speech(d, sx, sy):
    # A speech balloon with a letter in it: text read aloud.
    d.ellipse([s(3, sx), s(3, sy), s(28, sx), s(20, sy)], fill=WHITE, outline=BLACK)
    d.polygon([(s(8, sx), s(17, sy)), (s(6, sx), s(26, sy)), (s(14, sx), s(19, sy))],
              fill=WHITE, outline=BLACK)
    d.line([s(11, sx), s(7, sy), s(20, sx), s(7, sy)], fill=BLUE, width=max(1, s(2, sx)))
    d.line([s(15.5, sx), s(7, sy), s(15.5, sx), s(16, sy)], fill=BLUE, width=max(1, s(2, sx)))


@scaled
def pic_send_sound(d, sx, sy):
    # A musical note flying off.
    d.ellipse([s(5, sx), s(18, sy), s(13, sx), s(25, sy)], fill=PURPLE, outline=BLACK)
    d.line([s(12, sx), s(21, sy), s(12, sx), s(4, sy)], fill=BLACK, width=max(1, s(2, sx)))
    d.polygon([(s(12, sx), s(4, sy)), (s(21, sx), s(8, sy)), (s(21, sx), s(12, sy)),
               (s(12, sx), s(9, sy))], fill=PURPLE, outline=BLACK)
    d.polygon([(s(20, sx), s(16, sy)), (s(29, sx), s(20, sy)), (s(20, sx), s(24, sy))],
              fill=BLUE, outline=NAVY)


# Image order of each strip, as the bars number them.
MAIN_ICONS = [pic_send_file, pic_connect, pic_hang_up, pic_cruise, pic_voice, pic_conference,
              pic_sound, pic_clear, pic_whiteslate, pic_whitepages]
PEER_ICONS = [pic_hang_up, pic_voice, pic_conference, pic_send_file, pic_private, pic_homepage,
              pic_picture, pic_profile, pic_speech, pic_send_sound]


# --- status bar ------------------------------------------------------------------

def light(sending, receiving, linked):
    """Two arrows side by side: up for data sent, down for data received.
    Grey and dim without a connected peer, green with one; a lit arrow is
    yellow (unconnected) or bright green (connected)."""
    img, d = artlib.canvas(36, 10, SILVER)
    idle = DKGREEN if linked else GREY
    lit = GREEN if linked else YELLOW
    up = lit if sending else idle
    down = lit if receiving else idle
    d.polygon([(3, 8), (9, 1), (15, 8)], fill=up, outline=BLACK)
    d.polygon([(21, 1), (27, 8), (33, 1)], fill=down, outline=BLACK)
    return img


def answering_machine(on):
    """A tape cassette; its reels turn red while the machine answers."""
    img, d = artlib.canvas(12, 10, SILVER)
    d.rectangle([0, 1, 11, 8], fill=WHITE if on else SILVER, outline=BLACK)
    reel = RED if on else GREY
    d.ellipse([2, 3, 4, 5], fill=reel, outline=BLACK)
    d.ellipse([7, 3, 9, 5], fill=reel, outline=BLACK)
    d.line([3, 7, 8, 7], fill=BLACK)
    return img


def program_icon(size):
    """Two overlapping speech balloons: people talking to each other."""
    img, d = artlib.canvas(size, size, CLEAR)
    k = size / 32.0

    def box(a, b, c, e):
        return [s(a, k), s(b, k), s(c, k), s(e, k)]

    d.ellipse(box(1, 2, 21, 17), fill=BLUE, outline=NAVY)
    d.polygon([(s(5, k), s(14, k)), (s(3, k), s(21, k)), (s(11, k), s(16, k))], fill=BLUE)
    d.ellipse(box(11, 12, 31, 27), fill=YELLOW, outline=OLIVE)
    d.polygon([(s(26, k), s(24, k)), (s(29, k), s(31, k)), (s(21, k), s(26, k))], fill=YELLOW)
    for x in (16, 21, 26):
        d.ellipse(box(x - 1, 18.5, x + 1, 20.5), fill=BLACK)
    for x in (6, 11, 16):
        d.ellipse(box(x - 1, 8.5, x + 1, 10.5), fill=WHITE)
    return img


# --- credits ---------------------------------------------------------------------

CREDIT_W, CREDIT_H = 80, 60


def credit_typing(d):
    d.rectangle([8, 20, 71, 47], fill=SILVER, outline=BLACK)
    for row, y in enumerate((24, 31, 38)):
        for x in range(12 + row * 3, 66, 8):
            d.rectangle([x, y, x + 5, y + 4], fill=WHITE, outline=GREY)
    d.rectangle([24, 8, 55, 16], fill=WHITE, outline=BLACK)
    d.line([28, 12, 46, 12], fill=BLUE)


def credit_voice(d):
    d.rounded_rectangle([14, 30, 66, 44], 6, fill=BLUE, outline=NAVY)
    d.rectangle([14, 22, 26, 40], fill=BLUE, outline=NAVY)
    d.rectangle([54, 22, 66, 40], fill=BLUE, outline=NAVY)
    for r in (6, 11, 16):
        d.arc([40 - r, 4 - r // 2, 40 + r, 14 + r // 2], 200, 340, fill=RED)


def credit_drawing(d):
    d.rectangle([8, 6, 71, 53], fill=WHITE, outline=BLACK)
    d.ellipse([14, 12, 38, 34], outline=RED)
    d.rectangle([34, 26, 62, 46], outline=BLUE)
    d.line([12, 48, 30, 38, 44, 50, 66, 14], fill=DKGREEN, width=2)


def credit_meeting(d):
    d.ellipse([12, 30, 68, 54], fill=OLIVE, outline=BLACK)
    for cx, cy, c in ((20, 20, RED), (40, 12, BLUE), (60, 20, DKGREEN)):
        d.ellipse([cx - 6, cy - 6, cx + 6, cy + 6], fill=c, outline=BLACK)
        d.rectangle([cx - 7, cy + 7, cx + 7, cy + 14], fill=c, outline=BLACK)


def credit_files(d):
    d.polygon([(10, 10), (34, 10), (42, 18), (42, 50), (10, 50)], fill=WHITE, outline=BLACK)
    for y in (22, 28, 34, 40):
        d.line([15, y, 37, y], fill=GREY)
    d.rectangle([44, 14, 72, 40], fill=CYAN, outline=BLACK)
    d.polygon([(46, 38), (54, 26), (60, 33), (64, 28), (70, 38)], fill=DKGREEN)
    d.ellipse([62, 17, 68, 23], fill=YELLOW)
    d.polygon([(34, 52), (48, 44), (48, 50), (62, 50), (62, 54), (48, 54), (48, 60)], fill=RED)


def credit_finding(d):
    d.ellipse([14, 6, 58, 50], fill=TEAL, outline=NAVY)
    d.arc([14, 16, 58, 40], 0, 360, fill=NAVY)
    d.line([36, 6, 36, 50], fill=NAVY)
    d.ellipse([42, 30, 62, 50], outline=BLACK, width=3)
    d.line([59, 47, 72, 58], fill=BLACK, width=4)


def credit_team(d):
    d.rectangle([6, 6, 73, 53], fill=NAVY)
    for x, y in ((14, 14), (64, 12), (22, 44), (58, 40), (40, 26), (30, 20), (50, 48)):
        d.point([(x, y)], fill=WHITE)
    d.ellipse([28, 18, 52, 42], fill=YELLOW, outline=OLIVE)
    d.ellipse([34, 26, 37, 29], fill=BLACK)
    d.ellipse([43, 26, 46, 29], fill=BLACK)
    d.arc([33, 26, 47, 37], 20, 160, fill=BLACK)


CREDIT_PICTURES = [credit_team, credit_typing, credit_voice, credit_meeting,
                   credit_drawing, credit_files, credit_finding]


def credits_sheet():
    """The credits' pictures, 80 x 60 each, side by side in two rows."""
    columns = (len(CREDIT_PICTURES) + 1) // 2
    img, d = artlib.canvas(CREDIT_W * columns, CREDIT_H * 2, SILVER)
    for n, draw in enumerate(CREDIT_PICTURES):
        cell, cd = artlib.canvas(CREDIT_W, CREDIT_H, SILVER)
        draw(cd)
        img.paste(cell, ((n % columns) * CREDIT_W, (n // columns) * CREDIT_H))
    return img


def credits_page():
    """The credits page's background: 390 x 610, a soft frame for each of
    the seven entries; the program writes the texts and copies the
    pictures on it."""
    img, d = artlib.canvas(390, 610, WHITE)
    for x in range(0, 374, 2):
        d.line([x, 0, x, 5], fill=SILVER)
        d.line([x, 604, x, 609], fill=SILVER)
    for top in (20, 100, 180, 260, 355, 435, 515):
        d.rectangle([10, top, 362, top + 72], fill=WHITE, outline=SILVER)
        d.line([110, top + 8, 110, top + 64], fill=SILVER)
    return img


# --- the profile pop-up's skin ---------------------------------------------------

def profile_palette():
    """256 colours: the sixteen text colours, then a ramp of blues for the
    skin's shading; the rest black."""
    ramp = [(8 + i * 2, 24 + i * 3, 64 + i * 3) for i in range(64)]
    return artlib.pad256(PALETTE + ramp)


def write_bmp8(path, img, colours):
    """An 8-bit bitmap with its own 256-entry colour table."""
    path.write_bytes(artlib.bmp_file(artlib.image_rows(img), 8, colours))


def profile_skin():
    """The profile pop-up's pieces on one 349 x 114 sheet: the top part
    with the title strip and the labels (0,0 319x99), the bottom strip
    (0,99 319x15), the edges beside the comment (319,0 and 334,0, 15x68)
    and the pressed close box (319,68 17x15)."""
    shade = lambda i: 16 + max(0, min(63, i))
    img = Image.new("P", (349, 114), shade(10))
    d = ImageDraw.Draw(img)
    for y in range(99):  # the body darkens downwards
        d.line([0, y, 318, y], fill=shade(30 - y // 4))
    for y in range(21):  # the title strip
        d.line([0, y, 318, y], fill=shade(60 - y * 2))
    d.rectangle([0, 0, 318, 98], outline=BLACK)
    d.line([0, 20, 318, 20], fill=BLACK)
    d.text((8, 5), "Mirvak Profile", fill=WHITE)

    def close_box(x, y, pressed):
        d.rectangle([x, y, x + 16, y + 14], fill=SILVER if not pressed else GREY)
        d.line([x, y, x + 16, y], fill=GREY if pressed else WHITE)
        d.line([x, y, x, y + 14], fill=GREY if pressed else WHITE)
        d.line([x, y + 14, x + 16, y + 14], fill=WHITE if pressed else BLACK)
        d.line([x + 16, y, x + 16, y + 14], fill=WHITE if pressed else BLACK)
        o = 1 if pressed else 0
        d.line([x + 4 + o, y + 3 + o, x + 12 + o, y + 11 + o], fill=BLACK, width=2)
        d.line([x + 12 + o, y + 3 + o, x + 4 + o, y + 11 + o], fill=BLACK, width=2)

    close_box(287, 3, False)
    for text, x, y in [("Name:", 6, 23), ("Age:", 6, 41), ("Gender:", 150, 41),
                       ("Location:", 6, 58), ("Occupation:", 6, 76)]:
        d.text((x, y), text, fill=YELLOW)
    for y in range(99, 114):  # the bottom strip
        d.line([0, y, 318, y], fill=shade(40 - (y - 99) * 2))
    d.rectangle([0, 99, 318, 113], outline=BLACK)
    for x0 in (319, 334):  # the edges beside the comment
        d.rectangle([x0, 0, x0 + 14, 67], fill=shade(24))
        d.line([x0 if x0 == 319 else x0 + 14, 0, x0 if x0 == 319 else x0 + 14, 67], fill=BLACK)
    close_box(319, 68, True)
    return img


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_bmp(out / "maintool.bmp", strip(MAIN_ICONS, 32, 29, sample_frame=7))
    write_bmp(out / "peertool.bmp", strip(PEER_ICONS, 17, 16))
    for linked in (False, True):
        for n, (snd, rcv) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
            name = f"light{'c' if linked else 'u'}{n}.bmp"
            write_bmp(out / name, light(snd, rcv, linked))
    write_bmp(out / "answoff.bmp", answering_machine(False))
    write_bmp(out / "answon.bmp", answering_machine(True))
    write_ico(out / "mirvak.ico", [program_icon(32), program_icon(16)])
    write_bmp8(out / "profile.bmp", profile_skin(), profile_palette())
    write_bmp(out / "credsheet.bmp", credits_sheet())
    write_bmp(out / "credpage.bmp", credits_page())


if __name__ == "__main__":
    main()

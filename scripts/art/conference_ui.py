#!/usr/bin/python3
"""Draws the floating conference controller's skin: the round slider with
its seven regions (normal and pressed), the conference window's 100 x 100
controller button, and the controller's icon (the list's end caps are the
sound panel's, which share one bitmap).  Bitmaps
are 8-bit with one shared colour table and 40-byte headers.

    conference_ui.py --list     names the files made, on one line
    conference_ui.py OUTDIR     writes them there
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

FILES = ["dc_main.bmp", "dc_btns.bmp", "dc_mvbtns.bmp", "dc_icon.ico"]

COLOURS = [
    (0, 0, 0), (255, 255, 255), (192, 192, 192), (128, 128, 128),
    (70, 72, 251), (30, 32, 150), (255, 187, 134), (200, 120, 60),
    (120, 200, 120), (40, 120, 40), (240, 120, 120), (150, 40, 40),
    (120, 200, 230), (30, 100, 150), (250, 220, 100), (170, 130, 20),
    (220, 220, 240), (60, 60, 80),
]
(BLACK, WHITE, SILVER, GREY, BLUE, DKBLUE, PEACH, DKPEACH, GREEN, DKGREEN,
 ROSE, DKROSE, SKY, DKSKY, GOLD, DKGOLD, PALE, SLATE) = range(len(COLOURS))
CLEAR = 255

# The ring's quarters and the centre: (normal, pressed) colours.
QUARTERS = {
    "choose": (GREEN, DKGREEN),
    "private": (SKY, DKSKY),
    "remove": (ROSE, DKROSE),
    "connect": (PEACH, DKPEACH),
    "hear": (GOLD, DKGOLD),
    "small": (PALE, SLATE),
}


def bmp8(img):
    """An 8-bit bitmap with the shared table; CLEAR pixels become colour 0."""
    colour, _ = artlib.split_clear(artlib.image_rows(img), CLEAR)
    return artlib.bmp_file(colour, 8, artlib.pad256(COLOURS), important=0)


def slider(pressed):
    """The 200 x 95 slider body; pressed draws every region in its pressed look."""
    k = 1 if pressed else 0
    img = Image.new("P", (200, 95), SILVER)
    d = ImageDraw.Draw(img)
    # The pointer: the slider points left-to-right at the list's row.
    d.polygon([(173, 40), (199, 47), (173, 54)], fill=BLUE, outline=BLACK)
    # Big ring, then its four quarters.
    d.ellipse([49, 6, 172, 87], fill=GREY, outline=BLACK)
    d.pieslice([49, 6, 172, 87], 180, 270, fill=QUARTERS["choose"][k], outline=BLACK)
    d.pieslice([49, 6, 172, 87], 90, 180, fill=QUARTERS["private"][k], outline=BLACK)
    d.pieslice([49, 6, 172, 87], 270, 360, fill=QUARTERS["remove"][k], outline=BLACK)
    d.pieslice([49, 6, 172, 87], 0, 90, fill=QUARTERS["connect"][k], outline=BLACK)
    d.ellipse([87, 31, 135, 62], fill=QUARTERS["hear"][k], outline=BLACK)
    # Letters on the quarters.
    for x, y, t in ((75, 22, "C"), (75, 62, "P"), (141, 22, "R"), (141, 62, "D"), (108, 41, "H")):
        d.text((x, y), t, fill=WHITE if pressed else BLACK)
    # Help and hide.
    d.rectangle([34, 2, 51, 30], fill=QUARTERS["small"][k], outline=BLACK)
    d.text((40, 10), "?", fill=WHITE if pressed else BLACK)
    d.rectangle([33, 70, 55, 93], fill=QUARTERS["small"][k], outline=BLACK)
    d.line([38, 75, 50, 88], fill=DKROSE, width=2)
    d.line([38, 88, 50, 75], fill=DKROSE, width=2)
    return img


def pressed_strip():
    """The pressed images of the seven regions, where the program copies them from."""
    src = slider(True)
    out = Image.new("P", (175, 83), SILVER)
    pieces = [  # (source in the slider), (destination in the strip), size
        ((87, 31), (0, 0), (50, 33)),
        ((34, 2), (0, 33), (20, 30)),
        ((33, 70), (20, 33), (24, 25)),
        ((49, 6), (50, 0), (63, 41)),
        ((49, 47), (50, 41), (63, 42)),
        ((112, 6), (113, 0), (62, 41)),
        ((112, 47), (113, 41), (62, 42)),
    ]
    for (sx, sy), (dx, dy), (w, h) in pieces:
        out.paste(src.crop((sx, sy, sx + w, sy + h)), (dx, dy))
    return out



def button():
    img = Image.new("P", (100, 200), SILVER)
    d = ImageDraw.Draw(img)

    def face(y0, active):
        d.rectangle([0, y0, 99, y0 + 68], fill=BLUE if active else SLATE, outline=BLACK)
        d.ellipse([22, y0 + 8, 77, y0 + 60], fill=GOLD if active else GREY, outline=BLACK)
        d.ellipse([38, y0 + 22, 61, y0 + 46], fill=PALE, outline=BLACK)

    def strip(y0, pressed):
        d.rectangle([0, y0, 99, y0 + 29], fill=DKROSE if pressed else ROSE, outline=BLACK)
        d.text((32, y0 + 9), "Reset", fill=WHITE if pressed else BLACK)

    face(0, False)
    d.line([0, 69, 99, 69], fill=BLACK)
    strip(70, False)
    face(100, True)
    strip(170, True)
    return img


def icon():
    """A 32 x 32, 16-colour icon: the slider's ring in small."""
    img, d = artlib.canvas(32, 32, CLEAR)
    d.ellipse([1, 4, 30, 27], fill=2, outline=0)
    d.ellipse([10, 11, 21, 20], fill=11, outline=0)
    colour, mask = artlib.split_clear(artlib.image_rows(img), CLEAR)
    return artlib.icon_file([artlib.icon_image(colour, 4, artlib.TEXT_COLOURS, mask)])


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--list":
        print(" ".join(FILES))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "dc_main.bmp").write_bytes(bmp8(slider(False)))
    (out / "dc_btns.bmp").write_bytes(bmp8(pressed_strip()))
    (out / "dc_mvbtns.bmp").write_bytes(bmp8(button()))
    (out / "dc_icon.ico").write_bytes(icon())


if __name__ == "__main__":
    main()

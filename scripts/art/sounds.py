#!/usr/bin/python3
"""Draws the SnapSound panel's skin (slider parts, zone looks, end caps and
the sound menu's row) as 8-bit bitmaps with one shared colour table, its
icons and cursors, and synthesises the shipped sound effects as 8 kHz
16-bit mono WAV files.  Every sound has a length of its own, so a test can
tell from the played samples which file was played.

    sounds.py --list     names the files made, on one line
    sounds.py OUTDIR     writes them there
"""

import math
import random
import struct
import sys
from pathlib import Path

from PIL import ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

RATE = 8000

# --- the colour table shared by the panel's bitmaps -----------------------------

COLOURS = [
    (0, 0, 0), (255, 255, 255), (70, 72, 251), (255, 187, 134),
    (255, 228, 129), (245, 255, 184), (40, 44, 120), (120, 126, 210),
    (200, 204, 240), (20, 22, 60), (250, 210, 90), (160, 90, 20),
    (60, 160, 80), (200, 60, 60), (128, 128, 128), (192, 192, 192),
]
(BLACK, WHITE, SLIDER_BLUE, PEACH, SAND, CREAM, NAVY, MID, PALE, INK,
 GOLD, BROWN, GREEN, RED, GREY, SILVER) = range(16)
CLEAR = 255


def bmp8(img):
    return artlib.bmp_file(artlib.image_rows(img), 8, artlib.pad256(COLOURS))


def icon_file(img, hotspot=None):
    """A 16-colour .ico, or .cur when a hotspot is given; CLEAR pixels
    show the screen."""
    colour, mask = artlib.split_clear(artlib.image_rows(img), CLEAR)
    return artlib.icon_file([artlib.icon_image(colour, 4, COLOURS, mask)], hotspot)


def bevel(d, box, light, dark):
    x0, y0, x1, y1 = box
    d.line([(x0, y1), (x0, y0), (x1, y0)], fill=light)
    d.line([(x1, y0), (x1, y1), (x0, y1)], fill=dark)


def centred(d, box, text, fill):
    x0, y0, x1, y1 = box
    l, t, r, b = d.textbbox((0, 0), text)
    d.text(((x0 + x1 - (r - l)) // 2, (y0 + y1 - (b - t)) // 2 - t), text, fill=fill)


# --- the panel's pieces ------------------------------------------------------------

def help_zone(d, pressed, ox=0, oy=0):
    box = (ox, oy, ox + 75, oy + 34)
    d.rectangle(box, fill=MID if pressed else PALE)
    bevel(d, box, INK if pressed else WHITE, WHITE if pressed else INK)
    centred(d, box, "HELP", WHITE if pressed else NAVY)


def close_zone(d, pressed, ox=0, oy=0):
    box = (ox, oy, ox + 75, oy + 34)
    d.rectangle(box, fill=RED if pressed else PALE)
    bevel(d, box, INK if pressed else WHITE, WHITE if pressed else INK)
    centred(d, box, "CLOSE", WHITE if pressed else NAVY)


def play_zone(d, pressed, ox=0, oy=0):
    box = (ox, oy, ox + 76, oy + 70)
    d.rectangle(box, fill=NAVY if pressed else GREEN)
    bevel(d, box, INK if pressed else WHITE, WHITE if pressed else INK)
    cx, cy = ox + 38, oy + 30
    d.polygon([(cx - 12, cy - 14), (cx - 12, cy + 14), (cx + 16, cy)], fill=GOLD if pressed else WHITE)
    centred(d, (ox, oy + 48, ox + 76, oy + 66), "PLAY", WHITE)


def slider_main():
    img, d = artlib.canvas(196, 96, NAVY)
    d.rectangle((0, 0, 195, 95), outline=INK)
    bevel(d, (1, 1, 194, 94), PALE, INK)
    help_zone(d, False, 5, 5)
    close_zone(d, False, 5, 40)
    # The play zone's pressed look: its released look is drawn over it.
    play_zone(d, True, 81, 5)
    # The pointer that frames the row from the left.
    d.polygon([(160, 36), (195, 44), (195, 52), (160, 60)], fill=SLIDER_BLUE, outline=WHITE)
    d.rectangle((160, 44, 195, 52), fill=WHITE)
    return img


def slider_buttons():
    img, d = artlib.canvas(153, 71, NAVY)
    help_zone(d, True, 0, 0)
    close_zone(d, True, 0, 36)
    play_zone(d, False, 76, 0)
    return img


def slider_right():
    img, d = artlib.canvas(43, 96, NAVY)
    d.rectangle((0, 0, 42, 95), outline=INK)
    bevel(d, (1, 1, 41, 94), PALE, INK)
    d.polygon([(0, 44), (30, 36), (30, 60), (0, 52)], fill=SLIDER_BLUE, outline=WHITE)
    d.rectangle((0, 44, 30, 52), fill=WHITE)
    return img


def end_caps():
    img, d = artlib.canvas(161, 80, BROWN)
    for top, label in ((0, "SnapSound"), (40, "drag to move")):
        box = (0, top, 160, top + 39)
        d.rectangle(box, fill=GOLD)
        bevel(d, box, CREAM, BROWN)
        d.rectangle((6, top + 6, 154, top + 33), outline=BROWN)
        centred(d, (0, top, 160, top + 39), label, INK)
    return img


def popmenu_row():
    img, d = artlib.canvas(105, 24, NAVY)
    for y in range(24):
        d.line([(0, y), (104, y)], fill=NAVY if y < 12 else INK)
    bevel(d, (0, 0, 104, 23), MID, INK)
    return img


def panel_icon():
    img, d = artlib.canvas(32, 32, CLEAR)
    d.ellipse((2, 2, 29, 29), fill=GOLD, outline=INK)
    d.polygon([(9, 12), (14, 12), (21, 6), (21, 26), (14, 20), (9, 20)], fill=NAVY)
    d.arc((17, 9, 27, 23), -60, 60, fill=NAVY)
    return img


def wav_icon():
    img, d = artlib.canvas(32, 32, CLEAR)
    d.polygon([(6, 2), (21, 2), (27, 8), (27, 30), (6, 30)], fill=WHITE, outline=INK)
    d.line([(21, 2), (21, 8), (27, 8)], fill=INK)
    for i, hgt in enumerate((3, 7, 10, 5, 9, 4, 6)):
        x = 9 + i * 2
        d.line([(x, 19 - hgt), (x, 19 + hgt)], fill=SLIDER_BLUE)
    return img


def arrow_cursor(fill):
    img, d = artlib.canvas(32, 32, CLEAR)
    d.polygon([(0, 0), (0, 16), (4, 12), (8, 20), (10, 19), (6, 11), (12, 11)], fill=fill, outline=BLACK)
    return img


def no_drop_cursor():
    img, d = artlib.canvas(32, 32, CLEAR)
    d.ellipse((4, 4, 27, 27), outline=RED, width=3)
    d.line([(9, 9), (22, 22)], fill=RED, width=3)
    return img


def drop_cursor():
    img = arrow_cursor(WHITE)
    d = ImageDraw.Draw(img)
    d.rectangle((14, 18, 28, 30), fill=WHITE, outline=BLACK)
    d.line([(21, 20), (21, 28)], fill=GREEN, width=2)
    d.line([(17, 24), (25, 24)], fill=GREEN, width=2)
    return img


# --- the sounds --------------------------------------------------------------------

def tone(freq0, freq1, seconds, amp=0.6, vibrato=0.0, shape="sine"):
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / n
        f = freq0 + (freq1 - freq0) * t
        if vibrato:
            f *= 1 + 0.06 * math.sin(2 * math.pi * vibrato * i / RATE)
        phase += 2 * math.pi * f / RATE
        v = math.sin(phase)
        if shape == "buzz":
            v = 0.7 * v + 0.3 * math.sin(3 * phase)
        env = min(1.0, i / 80, (n - i) / 160)
        out.append(amp * env * v)
    return out


def noise(seconds, amp, seed, bursts=0):
    rnd = random.Random(seed)
    n = int(RATE * seconds)
    out = []
    low = 0.0
    for i in range(n):
        low = 0.6 * low + 0.4 * rnd.uniform(-1, 1)
        env = min(1.0, i / 80, (n - i) / 400)
        if bursts:
            env *= 0.35 + 0.65 * abs(math.sin(math.pi * bursts * i / n))
        out.append(amp * env * low)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def laugh(base, seconds):
    out = []
    pulses = 6
    each = seconds / pulses
    for k in range(pulses):
        out += tone(base * (1.1 - 0.03 * k), base * (0.95 - 0.03 * k), each * 0.7, 0.55, shape="buzz")
        out += silence(each * 0.3)
    return out


def wav(samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sounds():
    """File name -> samples; each length differs from all others."""
    return {
        "APPLAUSE.WAV": noise(0.90, 0.7, 1, bursts=9),
        "BOO.WAV": tone(220, 150, 0.70, 0.6, vibrato=5, shape="buzz"),
        "BYE.WAV": tone(330, 330, 0.18) + silence(0.04) + tone(262, 220, 0.30),
        "BYE_F.WAV": tone(660, 660, 0.18) + silence(0.04) + tone(523, 440, 0.34),
        "COOL.WAV": tone(200, 420, 0.60, shape="buzz"),
        "COOL_F.WAV": tone(400, 840, 0.64, shape="buzz"),
        "HI.WAV": tone(300, 380, 0.26),
        "HI_F.WAV": tone(600, 760, 0.30),
        "LAUGH.WAV": laugh(280, 1.00),
        "SIGH.WAV": noise(0.80, 0.5, 2),
        "STILLTHR.WAV": tone(880, 880, 0.12) + silence(0.08) + tone(880, 880, 0.12) + silence(0.08) +
                        tone(1175, 1175, 0.23),
        "CHATREQ.WAV": tone(740, 740, 0.16) + tone(988, 988, 0.16) + silence(0.06) + tone(740, 740, 0.16) +
                       tone(988, 988, 0.19),
        "LOON.WAV": tone(500, 900, 0.40, vibrato=7) + tone(900, 700, 0.52, vibrato=7),
    }


def pictures():
    return {
        "snd_main.bmp": bmp8(slider_main()),
        "snd_buttons.bmp": bmp8(slider_buttons()),
        "snd_rtside.bmp": bmp8(slider_right()),
        "snd_ends.bmp": bmp8(end_caps()),
        "snd_popmenu.bmp": bmp8(popmenu_row()),
        "snd_panel.ico": icon_file(panel_icon()),
        "snd_wav.ico": icon_file(wav_icon()),
        "snd_nodrop.cur": icon_file(no_drop_cursor(), (15, 15)),
        "snd_drop.cur": icon_file(drop_cursor(), (0, 0)),
    }


def wav_file_name(name):
    return "snd_" + name.lower()


def names():
    return list(pictures_names()) + [wav_file_name(n) for n in SOUND_NAMES]


SOUND_NAMES = ["APPLAUSE.WAV", "BOO.WAV", "BYE.WAV", "BYE_F.WAV", "COOL.WAV", "COOL_F.WAV", "HI.WAV", "HI_F.WAV",
               "LAUGH.WAV", "SIGH.WAV", "STILLTHR.WAV", "CHATREQ.WAV", "LOON.WAV"]


def pictures_names():
    return ["snd_main.bmp", "snd_buttons.bmp", "snd_rtside.bmp", "snd_ends.bmp", "snd_popmenu.bmp",
            "snd_panel.ico", "snd_wav.ico", "snd_nodrop.cur", "snd_drop.cur"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--list":
        print(" ".join(names()))
        return
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in pictures().items():
        (out / name).write_bytes(data)
    for name, samples in sounds().items():
        (out / wav_file_name(name)).write_bytes(wav(samples))


if __name__ == "__main__":
    main()

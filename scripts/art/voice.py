#!/usr/bin/python3
"""Draws the voice panel's skin and writes the two companding tables of the
voice engine as raw data files, into the directory given on the command
line.  With --list, prints the names of the files it makes.

    voice.py OUTDIR | --list

voicepanel.bmp: 389 x 208, 8 bits a pixel with 255 colours.  Columns 0-305
are the panel's face; from 306 on lie the images drawn over it for the
states (positions as the panel code copies them).

voiceexp.bin: 256 little-endian signed 16-bit samples, one per code.
voicecmp.bin: 8192 little-endian 16-bit entries (high byte 0), the code of
each 13-bit index.  The rule is the same as the program's table builder,
which its tests compare against these files.
"""

import math
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import artlib  # noqa: E402  (found through the path set just above)

FILES = ["voicepanel.bmp", "voiceexp.bin", "voicecmp.bin"]


# --- companding tables --------------------------------------------------------

def mulaw_expand(code):
    u = ~code & 0xFF
    t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4)
    return 0x84 - t if u & 0x80 else t - 0x84


def scaled(linear):
    s = abs(linear * 32256.0 / 32124.0)
    whole = math.floor(s)
    m = int(whole + 1 if s - whole > 0.55 else whole)
    return -m if linear < 0 else m


def expand_table():
    return [scaled(mulaw_expand(c)) for c in range(256)]


def compress_table(expand):
    table = []
    for i in range(8192):
        v = (i * 8 + 4) & 0xFFFF
        sample = v - 65536 if v >= 32768 else v
        best = None
        for c in range(256):
            value = expand[c]
            d = abs(value - sample)
            if best is not None:
                cur = expand[best]
                bd = abs(cur - sample)
                if d > bd:
                    continue
                if d == bd:
                    if value > cur:
                        continue
                    if value == cur and (bool(c & 0x80) != (sample >= 0)):
                        continue
            best = c
        table.append(best)
    return table


# --- the panel's skin ---------------------------------------------------------

W, H, FACE = 389, 208, 306


def skin():
    from PIL import Image, ImageDraw
    img = Image.new("RGB", (W, H), (24, 28, 40))
    d = ImageDraw.Draw(img)
    # The face: a brushed panel with engraved labels.
    for y in range(H):
        shade = 48 + (y * 40) // H
        d.line([(0, y), (FACE - 1, y)], fill=(shade, shade + 6, shade + 18))
    d.rectangle([2, 2, FACE - 3, H - 3], outline=(140, 150, 170))
    # Talk button and light (listening: dark light), replay button.
    for top in (20, 111):
        d.rectangle([14, top, 38, top + 58], fill=(30, 34, 44), outline=(170, 180, 200))
        d.ellipse([18, top + 4, 34, top + 20], fill=(60, 20, 20), outline=(120, 120, 120))
        d.rectangle([18, top + 28, 34, top + 52], fill=(90, 96, 110))
    d.text((13, 8), "TALK", fill=(220, 220, 230))
    d.text((9, 99), "REPLAY", fill=(220, 220, 230))
    # Threshold track above the microphone meter.
    d.rectangle([47, 61, 234, 85], fill=(20, 22, 30), outline=(150, 160, 180))
    d.line([(51, 73), (230, 73)], fill=(110, 120, 140), width=3)
    d.text((60, 24), "MIC LEVEL / SILENCE", fill=(210, 210, 220))
    d.text((60, 116), "SPEAKER", fill=(210, 210, 220))
    # Meter wells (the meters are child windows over these).
    d.rectangle([54, 36, 228, 60], outline=(100, 110, 130))
    d.rectangle([54, 128, 228, 152], outline=(100, 110, 130))
    # Duplex and resolution switches.
    d.rectangle([14, 188, 129, 202], fill=(30, 34, 44), outline=(160, 170, 190))
    d.text((64, 190), "HALF", fill=(200, 200, 210))
    d.text((28, 190), "FULL", fill=(90, 90, 100))
    d.rectangle([156, 189, 289, 202], fill=(30, 34, 44), outline=(160, 170, 190))
    d.text((160, 190), "LOW", fill=(200, 200, 210))
    d.text((236, 190), "HIGH", fill=(90, 90, 100))
    # Hang-up and help buttons.
    d.rectangle([252, 8, 297, 54], fill=(150, 30, 30), outline=(230, 200, 200))
    d.text((258, 25), "HANG", fill=(255, 255, 255))
    d.rectangle([278, 53, 301, 89], fill=(40, 70, 140), outline=(200, 210, 240))
    d.text((286, 64), "?", fill=(255, 255, 255))
    # Volume slider well.
    d.rectangle([245, 68, 277, 180], fill=(16, 18, 24), outline=(150, 160, 180))
    # Overlays, right of the face.
    d.rectangle([FACE, 0, W - 1, H - 1], fill=(10, 10, 14))
    d.rectangle([306, 0, 329, 37], fill=(20, 40, 90), outline=(120, 140, 200))   # help pressed
    d.text((314, 12), "?", fill=(200, 200, 200))
    d.rectangle([330, 0, 388, 12], fill=(30, 34, 44))                          # high resolution
    d.text((336, 1), "HIGH", fill=(120, 255, 120))
    for x, light, bar in ((339, (40, 160, 40), (90, 96, 110)),    # half duplex, listening
                          (364, (255, 60, 60), (200, 200, 60))):  # half duplex, talking
        d.rectangle([x, 13, x + 24, 71], fill=(30, 34, 44), outline=(170, 180, 200))
        d.ellipse([x + 4, 17, x + 20, 33], fill=light)
        d.rectangle([x + 4, 41, x + 20, 65], fill=bar)
    for x, light in ((339, (255, 160, 0)), (364, (80, 50, 0))):  # muted, two blink phases
        d.rectangle([x, 72, x + 24, 130], fill=(30, 34, 44), outline=(170, 180, 200))
        d.ellipse([x + 4, 76, x + 20, 92], fill=light)
        d.rectangle([x + 4, 100, x + 20, 124], fill=(90, 96, 110))
    d.rectangle([364, 131, 388, 189], fill=(30, 34, 44), outline=(170, 180, 200))  # replay on
    d.ellipse([368, 135, 384, 151], fill=(60, 220, 60))
    d.rectangle([339, 131, 356, 155], fill=(200, 200, 215), outline=(60, 60, 70))  # threshold knob
    d.line([(347, 134), (347, 152)], fill=(40, 40, 50))
    d.rectangle([354, 190, 388, 202], fill=(30, 34, 44))                            # full-duplex mark
    d.text((356, 191), "FULL", fill=(120, 255, 120))
    d.rectangle([306, 161, 351, 207], fill=(100, 10, 10), outline=(230, 200, 200))  # hang-up pressed
    d.text((313, 179), "HANG", fill=(230, 230, 230))
    for y in range(38, 151):                                                         # volume bar
        g = 80 + (y - 38) * 150 // 112
        d.line([(306, y), (338, y)], fill=(g, 220 - g // 2, 40))
    return img.quantize(colors=255, method=Image.Quantize.MEDIANCUT)


def write_skin(path):
    img = skin()
    pal = img.getpalette()[:255 * 3]
    pal += [0] * (255 * 3 - len(pal))
    colours = [tuple(pal[i * 3:i * 3 + 3]) for i in range(255)]
    path.write_bytes(artlib.bmp_file(artlib.image_rows(img), 8, colours))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--list":
        print(" ".join(FILES))
        return
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    expand = expand_table()
    (out / "voiceexp.bin").write_bytes(b"".join(struct.pack("<h", v) for v in expand))
    (out / "voicecmp.bin").write_bytes(b"".join(struct.pack("<H", c)
                                                for c in compress_table(expand)))
    write_skin(out / "voicepanel.bmp")


if __name__ == "__main__":
    main()

"""A progressive greyscale JPEG that repeats one scan as often as its bytes
allow: the decoder passes over the whole picture once per scan, so a few
kilobytes of it cost as much as hundreds of pictures.

Every scan is the same refinement of the AC coefficients (Ss 1, Se 63, Ah 1,
Al 0): the decoder only warns that it follows no earlier scan, and walks
every coefficient of every block for it.  The scan's data is end-of-band runs
of 32639 blocks each, ten bytes of header and some twenty of data for a
picture of 8192 x 2048; no DC scan at all, so the picture comes out flat
grey.

    many_scans_jpeg.py OUT [WIDTH HEIGHT [MAX_BYTES [SCANS]]]

writes the JPEG to OUT; by default 256 x 256 in at most 10240 bytes, as many
scans as fit.  As a module: many_scans_jpeg(width, height, max_bytes, scans).

    many_scans_jpeg.py --seed OUT     the fuzz corpus's seed
                                      (tests/fuzz/corpus/jpeg_fuzz/grey-many-scans)
    many_scans_jpeg.py --c-arrays     the header and the one scan of the
                                      256 x 256 picture as C++ arrays (the
                                      unit test's, tests/unit/core/jpeg_dib_test.cpp)"""

import struct
import sys
from pathlib import Path

# EOB14 with its 14 extra bits: a run of 16384 + 0x3F7F blocks.  The zero in
# the extra bits keeps eight ones from lining up into an 0xFF byte.
RUN_EXTRA = 0x3F7F
RUN_BLOCKS = (1 << 14) + RUN_EXTRA


def _segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def _entropy(bits):
    """The bit string as bytes: padded with ones, every 0xFF followed by a
    stuffed zero."""
    bits += "1" * (-len(bits) % 8)
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    return bytes(out)


def header(width, height):
    """Everything before the first scan."""
    out = b"\xFF\xD8"
    out += _segment(0xDB, b"\x00" + b"\x01" * 64)                   # quantisation table 0: all ones
    out += _segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")  # progressive, grey
    # AC table 0 with one code: "0" for EOB14.
    out += _segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\xE0")
    return out


def scan(width, height):
    """One refinement scan of AC 1-63 over every block."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    runs = -(-blocks // RUN_BLOCKS)
    sos = _segment(0xDA, b"\x01" + b"\x01\x00" + bytes([1, 63, 0x10]))
    return sos + _entropy(("0" + format(RUN_EXTRA, "014b")) * runs)


def many_scans_jpeg(width=256, height=256, max_bytes=10240, scans=None):
    """The picture with the given number of scans, or as many as fit in
    max_bytes (the end-of-image marker included)."""
    head, one = header(width, height), scan(width, height)
    fit = (max_bytes - len(head) - 2) // len(one)
    count = fit if scans is None else scans
    if count < 1 or len(head) + count * len(one) + 2 > max_bytes:
        raise ValueError(f"{count} scans of {len(one)} bytes do not fit {max_bytes} bytes")
    return head + one * count + b"\xFF\xD9"


def fuzz_seed():
    """The fuzz target's input: a zero byte (no colour quantisation), then
    the 256 x 256 picture in at most the 10240 bytes a transfer takes."""
    return b"\x00" + many_scans_jpeg(256, 256, 10240)


def _c_array(name, data):
    rows = [", ".join(f"0x{b:02x}" for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    return f"const uint8_t {name}[] = {{\n" + "".join(f"    {row},\n" for row in rows) + "};"


if __name__ == "__main__":
    args = sys.argv[1:]
    if not args:
        raise SystemExit(__doc__)
    if args[0] == "--seed" and len(args) == 2:
        Path(args[1]).write_bytes(fuzz_seed())
    elif args[0] == "--c-arrays":
        print(_c_array("kScansHeader", header(256, 256)))
        print(_c_array("kOneScan", scan(256, 256)))
    else:
        numbers = [int(a) for a in args[1:]]
        Path(args[0]).write_bytes(many_scans_jpeg(*numbers))

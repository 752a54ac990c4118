"""Writes the bitmap fixtures of the Win32 unit tests into the directory
given on the command line."""
import struct
import sys
from pathlib import Path


def skin_bitmap(width, height, colors_used):
    """An 8-bit bottom-up DIB (without the file header's use at run time)
    whose colour table has colors_used entries; pixel i of a row has index
    i % colors_used."""
    stride = (width + 3) & ~3
    table = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(colors_used))
    rows = b"".join(bytes((x % colors_used for x in range(width))) + b"\0" * (stride - width)
                    for _ in range(height))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 0, 0, colors_used, 0)
    offset = 14 + len(header) + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return filehdr + header + table + rows


out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
(out / "skin255.bmp").write_bytes(skin_bitmap(8, 2, 255))

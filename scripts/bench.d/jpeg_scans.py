"""Picture decoding: how long the picture viewer's decoder holds the program
on a progressive JPEG that repeats one scan as often as its bytes allow
(tests/fuzz/many_scans_jpeg.py), beside the floor of a plain single-scan
JPEG of the same size, 8192 x 2048 greyscale, the largest the viewer takes.

Pictures: the floor; one of exactly as many scans as the decoder accepts
(each covers the whole grey picture, so the longest decoding that still
shows a picture); the repeated scan in the 10240 bytes of a received
picture; and in the 163840 bytes of a saved copy, the largest file the peer
bar's Picture command reads.  Each figure is the
fastest of several decodings, in CPU seconds of the decoding thread under
Wine, decoded by jpegbench.exe as the viewer decodes (the program's own
decoder and libjpeg-turbo build); --exe PATH measures another build of
jpegbench.exe, for instance one from before the scan limit."""

import argparse
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
sys.path.insert(0, str(REPO / "tests" / "fuzz"))

import benchlib  # noqa: E402
import harness  # noqa: E402
from harness import BUILD_DIR, WINE64  # noqa: E402
from many_scans_jpeg import many_scans_jpeg  # noqa: E402

WIDTH, HEIGHT = 8192, 2048
# The decoder's limit: scans that cover a picture's blocks ten times
# (src/transfer/core/jpeg_dib.cpp).
ACCEPTED_SCANS = 10
RECEIVED_BYTES = 10240
SAVED_BYTES = 16 * RECEIVED_BYTES
REPEATS = 3
WIDTH_OF_NAMES = 52


def floor_picture(path):
    """A textured single-scan (baseline) greyscale JPEG of quality 75."""
    from PIL import Image
    image = Image.effect_mandelbrot((WIDTH, HEIGHT), (-2.2, -0.9, 1.0, 0.9), 100)
    image.save(path, "JPEG", quality=75)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", help="another build of jpegbench.exe to measure")
    parser.add_argument("--repeats", type=int, default=REPEATS, help="decodings of each picture, the fastest counts")
    args, _ = parser.parse_known_args()
    exe = Path(args.exe).resolve() if args.exe else BUILD_DIR / "jpegbench.exe"
    if not exe.is_file():
        raise SystemExit(f"{exe} is missing: build the x86_64 tree first")

    with benchlib.wine_bench("jpeg") as (run_dir, env):
        def decode(name, data, repeats):
            """(fastest CPU seconds, shown) of the picture."""
            path = run_dir / name
            path.write_bytes(data)
            res = harness.run([WINE64, str(exe), f"Z:{path}", str(repeats)], 3600, env=env)
            seconds, shown = res.stdout.decode().split()
            return float(seconds), shown == "1"

        floor_path = run_dir / "floor.jpg"
        floor_picture(floor_path)
        floor, shown = decode("floor.jpg", floor_path.read_bytes(), args.repeats)
        assert shown, "the floor picture did not decode"
        size = f"{WIDTH}x{HEIGHT}"
        benchlib.line(f"{size}, one scan (floor)", floor, "s", width=WIDTH_OF_NAMES)
        pictures = [
            (f"{size}, at the limit", many_scans_jpeg(WIDTH, HEIGHT, RECEIVED_BYTES, ACCEPTED_SCANS), args.repeats),
            (f"{size}, received, {RECEIVED_BYTES} B", many_scans_jpeg(WIDTH, HEIGHT, RECEIVED_BYTES), args.repeats),
            # Without a limit this one takes minutes: decoded once.
            (f"{size}, saved copy, {SAVED_BYTES} B", many_scans_jpeg(WIDTH, HEIGHT, SAVED_BYTES), 1),
        ]
        for i, (title, data, repeats) in enumerate(pictures):
            seconds, shown = decode(f"scans-{i}.jpg", data, repeats)
            scans = data.count(b"\xFF\xDA")
            benchlib.line(f"{title}, {scans} scans, {'shown' if shown else 'refused'}", seconds, "s", floor,
                          width=WIDTH_OF_NAMES)


if __name__ == "__main__":
    main()

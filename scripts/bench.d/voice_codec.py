"""Voice codecs: how faithfully each carries tones and a speech-like
signal, and what coding costs, beside the raw samples passed through (the
floor: nothing lost, nothing spent).

Codecs, each as a call uses it: GSM 06.10 with the program's companding
(high resolution), the low-rate codec library the program loads
(VDK32116.DLL: Speex narrowband, 8 kbit/s), and the earlier stand-in of
that library (2-bit adaptive deltas at half the sample rate), modelled
here sample for sample from its former source; --old-library PATH runs a
build of that earlier library instead and then also times it.

Signal-to-distortion, in dB: for a tone, the power of the sinusoid of the
tone's frequency that best fits the output (any amplitude and phase) over
the power of everything else; for the speech-like signal (four vowels
through formant filters, on a pitch that glides between 80 and 160 Hz),
the input's power over that of its difference from the output, moved by
the best whole-sample delay and scaled by the best gain.  Each signal is
coded in turn in one run of two seconds (3.2 for the vowels), and measured
from 0.2 s after its start.  CPU: the coding thread's time under Wine per
second of audio, over several passes."""

import argparse
import math
import struct
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "scripts"))

import benchlib  # noqa: E402
import harness  # noqa: E402
from audio import tone_sdr  # noqa: E402
from harness import BUILD_DIR, WINE64  # noqa: E402

RATE = 8000
TONES = [300, 440, 1000, 1800, 2500, 3200]
TONE_SECONDS = 2.0
VOWEL_SECONDS = 3.2
GAP_SECONDS = 0.25
SETTLE = int(0.2 * RATE)
AMPLITUDE = 12000
REPEATS = 30


# --- signals -----------------------------------------------------------------

def tone(freq, seconds=TONE_SECONDS):
    return [int(round(AMPLITUDE * math.sin(2 * math.pi * freq * i / RATE))) for i in range(int(seconds * RATE))]


def _resonator(x, freq, bandwidth):
    r = math.exp(-math.pi * bandwidth / RATE)
    c = 2 * r * math.cos(2 * math.pi * freq / RATE)
    y1 = y2 = 0.0
    out = []
    for v in x:
        y = v + c * y1 - r * r * y2
        out.append(y * (1 - r))
        y2, y1 = y1, y
    return out


def vowels(seconds=VOWEL_SECONDS):
    """Glottal pulses on a gliding pitch, shaped into /a/, /i/, /u/, /e/ by
    three formants each, with the lips' rise of 6 dB an octave."""
    formants = [[(730, 90), (1090, 110), (2440, 170)], [(270, 60), (2290, 100), (3010, 120)],
                [(300, 60), (870, 90), (2240, 120)], [(530, 60), (1840, 100), (2480, 120)]]
    n = int(seconds * RATE)
    pulses, phase = [], 0.0
    for i in range(n):
        phase += (120 + 40 * math.sin(2 * math.pi * 0.7 * i / RATE)) / RATE
        pulses.append(1.0 if phase >= 1 else 0.0)
        phase -= math.floor(phase)
    glottal, y1, y2 = [], 0.0, 0.0
    for p in pulses:
        y = p + 1.8 * y1 - 0.81 * y2
        glottal.append(y)
        y2, y1 = y1, y
    radiated = [glottal[i] - (glottal[i - 1] if i else 0.0) for i in range(n)]
    part = n // len(formants)
    out = []
    for k, vowel in enumerate(formants):
        x = radiated[k * part:(k + 1) * part]
        for freq, bandwidth in vowel:
            x = _resonator(x, freq, bandwidth)
        out += x
    peak = max(abs(v) for v in out)
    return [int(round(v / peak * AMPLITUDE)) for v in out]


# --- the earlier stand-in, sample for sample -------------------------------------

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
         73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
         449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
         2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
         9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
         32767]


def earlier_codec(samples):
    """The earlier library's encoder and decoder back to back: each pair of
    samples averaged, coded as a 2-bit delta on an adaptive step, and
    decoded with the midpoint put back between."""
    out = []
    predicted, index, last = 0, 20, 0
    for i in range(len(samples) // 160 * 80):
        target = int((samples[2 * i] + samples[2 * i + 1]) / 2)
        diff = target - predicted
        step = STEPS[index]
        large = abs(diff) >= step
        move = step + step // 2 if large else step // 2
        predicted = max(-32768, min(32767, predicted - move if diff < 0 else predicted + move))
        index = max(0, min(88, index + (2 if large else -1)))
        out += [int((last + predicted) / 2), predicted]
        last = predicted
    return out


# --- measures -------------------------------------------------------------------

def aligned_sdr(x, y, max_delay=400):
    """x against y delayed by the best whole number of samples and scaled
    by the best gain, in dB."""
    window = x[:2400]
    best = max(range(max_delay), key=lambda d: sum(p * q for p, q in zip(window, y[d:d + len(window)])))
    n = min(len(x), len(y) - best)
    a, b = x[:n], y[best:best + n]
    bb = sum(v * v for v in b)
    gain = sum(p * q for p, q in zip(a, b)) / bb if bb else 0.0
    rest = sum((p - gain * q) ** 2 for p, q in zip(a, b))
    return 10 * math.log10(sum(v * v for v in a) / rest) if rest else math.inf


# --- running the coders -------------------------------------------------------------

class Program:
    """Runs codecbench.exe in a Wine prefix of its own."""

    def __init__(self, run_dir, env):
        self.env = env
        self.run_dir = run_dir

    def code(self, codec, samples, repeats, library=None):
        """(decoded samples, encode CPU s, decode CPU s, audio s, coded bytes)."""
        src, dst = self.run_dir / "in.raw", self.run_dir / f"out-{codec}.raw"
        src.write_bytes(struct.pack(f"<{len(samples)}h", *samples))
        args = [WINE64, str(BUILD_DIR / "codecbench.exe"), codec, f"Z:{src}", f"Z:{dst}", str(repeats)]
        if library:
            args.append(f"Z:{Path(library).resolve()}")
        res = harness.run(args, 600, env=self.env)
        encode, decode, audio, coded = res.stdout.decode().split()
        data = dst.read_bytes()
        return (list(struct.unpack(f"<{len(data) // 2}h", data)), float(encode), float(decode), float(audio),
                int(coded))


def segments():
    """The signals in the order they are coded: (name, samples, frequency
    or None), and the whole input with a gap of silence after each."""
    signals = [(f"tone {f} Hz", tone(f), f) for f in TONES] + [("speech-like vowels", vowels(), None)]
    whole, starts = [], []
    for _, samples, _ in signals:
        starts.append(len(whole))
        whole += samples + [0] * int(GAP_SECONDS * RATE)
    return signals, starts, whole


def figures(signals, starts, output):
    """The signal-to-distortion of each signal in an output."""
    out = []
    for (name, samples, freq), start in zip(signals, starts):
        if freq:
            got = output[start + SETTLE:start + len(samples) - 400]
            out.append(tone_sdr(got, freq) if len(got) > RATE // 2 else float("nan"))
        else:
            out.append(aligned_sdr(samples[SETTLE:], output[start + SETTLE:start + len(samples) + 400]))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repeats", type=int, default=REPEATS, help="coding passes timed for the CPU figures")
    parser.add_argument("--old-library", help="a build of the earlier codec library to measure instead of the model")
    args = parser.parse_args()
    for built in ("codecbench.exe", "VDK32116.dll"):
        if not (BUILD_DIR / built).is_file():
            raise SystemExit(f"{BUILD_DIR / built} is missing: build the x86_64 tree first")

    with benchlib.wine_bench("codec") as (run_dir, env):
        program = Program(run_dir, env)
        signals, starts, whole = segments()
        columns = [("raw", "raw", None), ("GSM", "gsm", None), ("old", "lowres", args.old_library),
                   ("new", "lowres", None)]
        sdr, cpu, rate = {}, {}, {}
        for title, codec, library in columns:
            if title == "old" and not library:
                output, cpu[title] = earlier_codec(whole), None
                rate[title] = 23 * 8 * RATE / 160 / 1000.0
            else:
                output, encode, decode, audio, coded = program.code(codec, whole, args.repeats, library)
                cpu[title] = (encode / audio * 1000.0, decode / audio * 1000.0)
                rate[title] = coded * 8 / (len(output) / RATE) / 1000.0
            sdr[title] = figures(signals, starts, output)

        titles = [c[0] for c in columns]
        print(f"{'signal-to-distortion, dB':<34}" + "".join(f"{t:>9}" for t in titles), flush=True)
        for i, (name, _, _) in enumerate(signals):
            print(f"{name:<34}" + "".join(f"{sdr[t][i]:9.1f}" for t in titles), flush=True)
        print(f"{'coded rate, kbit/s':<34}" + "".join(f"{rate[t]:9.2f}" for t in titles), flush=True)
        for k, what in enumerate(("encode", "decode")):
            cells = "".join(f"{cpu[t][k]:9.2f}" if cpu[t] else f"{'-':>9}" for t in titles)
            print(f"{'CPU ms per s of audio, ' + what:<34}" + cells, flush=True)
        above = [i for i, (_, _, f) in enumerate(signals) if f and f > 440]
        met = all(sdr["new"][i] > sdr["old"][i] for i in above)
        print(f"{'new over old at every tone above 440 Hz':<34} {'met' if met else 'MISSED'}", flush=True)


if __name__ == "__main__":
    main()

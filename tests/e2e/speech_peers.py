"""What the speech tests read and send besides peers.py: the log of the
speech engine, spoken-macro records written from their layout ("MSPK",
the record's total length as u32 little-endian, the text without NUL),
and measures that tell played speech from silence and from a tone."""

import math
import struct
from collections import namedtuple

from harness import ENGINE_LOG, wait_until


def mspk_record(text, stated=None):
    """A spoken-macro record; stated overrides the length field."""
    body = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    length = len(body) + 8 if stated is None else stated
    return b"MSPK" + struct.pack("<I", length) + body


def engine_events(host):
    """The engine's log as (event, fields...) tuples, oldest first."""
    try:
        data = host.cpath(ENGINE_LOG).read_bytes().decode("latin-1")
    except FileNotFoundError:
        return []
    return [tuple(line.split("\t")) for line in data.split("\n") if line]


def spoken(host):
    """(font, pitch, speed, text) of each phrase the engine started."""
    return [(e[1], int(e[2]), int(e[3]), e[4]) for e in engine_events(host) if e[0] == "SPEAK" and len(e) >= 5]


def spoken_texts(host):
    return [s[3] for s in spoken(host)]


def wait_spoken(host, count, timeout=15.0):
    """The texts once at least count phrases were started (and every started
    phrase has ended), else what there is."""
    def done():
        events = engine_events(host)
        started = sum(1 for e in events if e[0] == "SPEAK")
        ended = sum(1 for e in events if e[0] in ("DONE", "ABORTED"))
        return started >= count and ended >= started
    wait_until(done, timeout)
    return spoken_texts(host)


def one_phrase_at_a_time(host):
    """True when no phrase started before the one before it had ended."""
    playing = False
    for e in engine_events(host):
        if e[0] == "SPEAK":
            if playing:
                return False
            playing = True
        elif e[0] in ("DONE", "ABORTED"):
            playing = False
    return True


SPEECH_RATE = 16000   # the engine's voices play 16-bit mono at this rate

SpeechMeasures = namedtuple("SpeechMeasures", "seconds loudness_spread pitched pitch_low pitch_high crossing_spread")


def _frames(samples, size, hop):
    return [samples[i:i + size] for i in range(0, len(samples) - size + 1, hop)]


def _power(frame):
    return sum(v * v for v in frame) / len(frame)


def _pitch(frame, rate):
    """The frequency of the strongest normalised autocorrelation between
    50 and 400 Hz, or None where it is weak (not voiced)."""
    energy = sum(v * v for v in frame[:len(frame) // 2]) or 1
    best, best_lag = 0.0, None
    for lag in range(rate // 400, rate // 50 + 1):
        head, tail = frame[:len(frame) // 2], frame[lag:lag + len(frame) // 2]
        xy = sum(a * b for a, b in zip(head, tail))
        yy = sum(b * b for b in tail) or 1
        r = xy / math.sqrt(energy * yy)
        if r > best:
            best, best_lag = r, lag
    return rate / best_lag if best > 0.6 else None


def speech_measures(samples, rate=SPEECH_RATE):
    """What sets speech apart, over 16-bit samples: seconds from the first
    to the last loud sample; how much the loudness of the sounding 20 ms
    frames varies (its standard deviation over its mean: syllables come
    and go, a tone stays); the share of sounding frames with a voice's
    pitch, and the lowest and highest of those pitches (intonation moves);
    and how far the zero-crossing rates of sounding frames spread (highest
    over lowest: hissed consonants against vowels).  The pitch is taken at
    half the rate, on every third frame, to keep it quick."""
    loud = [i for i, v in enumerate(samples) if abs(v) > 500]
    if not loud:
        return SpeechMeasures(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    spoken = samples[loud[0]:loud[-1] + 1]
    frame = rate // 50
    powers = [_power(f) for f in _frames(spoken, frame, frame)]
    top = max(powers)
    sounding = [i for i, p in enumerate(powers) if p > top * 0.01]
    levels = [math.sqrt(powers[i]) for i in sounding]
    mean = sum(levels) / len(levels)
    spread = math.sqrt(sum((v - mean) ** 2 for v in levels) / len(levels)) / mean
    crossings = []
    for i in sounding:
        f = spoken[i * frame:(i + 1) * frame]
        crossings.append(sum(1 for a, b in zip(f, f[1:]) if (a < 0) != (b < 0)) + 1)
    half = [(spoken[i] + spoken[i + 1]) // 2 for i in range(0, len(spoken) - 1, 2)]
    pitches = []
    for i in sounding[::3]:
        start = i * frame // 2
        f = half[start:start + frame]
        if len(f) == frame:
            pitches.append(_pitch(f, rate // 2))
    found = sorted(p for p in pitches if p)
    low = found[len(found) // 10] if found else 0.0
    high = found[len(found) * 9 // 10] if found else 0.0
    return SpeechMeasures(len(spoken) / rate, spread, len(found) / max(1, len(pitches)), low, high,
                          max(crossings) / min(crossings))


def sounds_like_speech(m):
    """True when the measures fit speech, not silence, a tone or noise:
    loudness that varies, mostly pitched at a voice's pitch that moves,
    and both hissed and voiced sounds."""
    return (m.loudness_spread > 0.25 and m.pitched > 0.3 and 60 < m.pitch_low < m.pitch_high < 400
            and m.pitch_high > 1.1 * m.pitch_low and m.crossing_spread > 3)


def plausible_seconds(m, words):
    """True when the speech lasts as words of speech may: 0.15 to 0.8
    seconds a word."""
    return 0.15 * words < m.seconds < 0.8 * words

"""What the speech tests read and send besides peers.py: the log of the
stand-in speech engine, and spoken-macro records written from their layout
("MSPK", the record's total length as u32 little-endian, the text without
NUL)."""

import struct

from harness import wait_until

ENGINE_LOG = r"C:\mirvak\FBVSPCH.LOG"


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

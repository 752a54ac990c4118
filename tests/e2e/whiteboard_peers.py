"""Whiteboard messages as a scripted peer writes and reads them, built from
the message layouts alone: the draw start (40 bytes), more points or one
typed character (35), join (3), leave (2) and undo (3), each carried in one
WBDT record of the chat stream."""

import struct

from peers import frame, wbdt_record

VERSION = 2
UNSET = (-5000, -5000)
DRAW_START, MORE, JOIN, LEAVE, UNDO = 1, 2, 3, 4, 5
BRUSH, LINE, RECTANGLE, ELLIPSE, TEXT, PENCIL = 1, 2, 3, 4, 5, 13


def points_bytes(points):
    """Eight points, little-endian signed 16-bit x then y; unset after the last."""
    pts = list(points)[:8]
    pts += [UNSET] * (8 - len(pts))
    return b"".join(struct.pack("<hh", x, y) for x, y in pts)


def draw_start(tool, points=(), flags=0, size=1, trails=0, done=0, colours=0x08):
    return bytes([DRAW_START, VERSION, flags, size, tool, trails, done, colours]) + points_bytes(points)


def text_start(x, y, text=b"", style=0, font=0, size_index=5, done=0, colours=0x08):
    body = struct.pack("<hh", x, y) + text + b"\0"
    body += bytes(32 - len(body))
    return bytes([DRAW_START, VERSION, style, font, TEXT, size_index, done, colours]) + body


def more_points(points, done=0):
    return bytes([MORE, VERSION, done]) + points_bytes(points)


def typed_char(ch, done=0):
    return bytes([MORE, VERSION, done, 0, 0, 0, 0, ch]) + bytes(27)


def join(version=VERSION):
    return bytes([JOIN, version & 0xFF, 0])


def leave():
    return bytes([LEAVE, VERSION])


def undo():
    return bytes([UNDO, VERSION, 0])


def wbdt(message):
    return wbdt_record(message)


def message_of(record):
    """The whiteboard message inside a received WBDT record."""
    assert record.word == "WBDT", record
    n = struct.unpack_from("<I", record.data, 4)[0]
    assert n == len(record.data), (n, len(record.data))
    return record.data[8:]


def clear_start(colours=0x08):
    return draw_start(RECTANGLE, [(0, 0), (560, 382)], flags=1, size=4, trails=0, done=1, colours=colours)


class WhiteboardPeer:
    """Collects the WBDT messages that a chat peer received, in order."""

    def __init__(self, chat):
        self.chat = chat
        self.seen = 0

    def send(self, message):
        self.chat.send_record(wbdt(message))

    def send_all(self, messages):
        """Many messages in one write, as a fast peer's stream brings them."""
        self.chat.send_raw(b"".join(frame(wbdt(m)) for m in messages))

    def messages(self):
        return [message_of(r) for r in self.chat.reader.records if r.word == "WBDT"]

    def next_messages(self, count, timeout=10.0):
        """Waits until count more messages have come; returns them."""
        want = self.seen + count
        self.chat.wait_for(lambda r: len([x for x in r.records if x.word == "WBDT"]) >= want, timeout)
        got = self.messages()[self.seen:want]
        self.seen = want
        return got

    def quiet(self, timeout=1.0):
        """Reads for a while; returns the WBDT messages that came meanwhile."""
        self.chat.receive(timeout)
        got = self.messages()[self.seen:]
        self.seen += len(got)
        return got

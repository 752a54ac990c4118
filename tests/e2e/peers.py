"""Scripted peers: the command-port packets and the chat stream, built and
parsed byte by byte from the protocol's own layout, so that tests can talk
to the program as another copy would.

Conventions on the wire: four-letter words travel so that they read as text;
request and connection ids are in network order; lengths, versions, flags,
counts and reason codes are little-endian; texts sit NUL-terminated in
zero-filled fixed fields.
"""

import socket
import struct
import time
from dataclasses import dataclass

from deadline import stretched

COMMAND_PORT = 13223
PROGRAM_VERSION = 3005

HEADER_SIZE = 8
TALK_SIZE = 520
PORT_SIZE = 10
NACK_SIZE = 12

# Request words of the command port and their sizes; the words in
# LENGTH_WORDS carry their total length at offset 4 instead of an id.
REQUEST_SIZES = {"TALK": 520, "AUTO": 520, "KTLK": 520, "KAUT": 520, "FILE": 26,
                 "PORT": 10, "VOIC": 10}
LENGTH_WORDS = {"XFER": 34, "CONF": 298, "KCNF": 298}  # word -> least length
MAX_REQUEST = 65535
CHAT_WORDS = ("TALK", "AUTO", "KTLK", "KAUT")

# NACK reasons of the chat request.
NACK_WRONG_USER = 12
NACK_NO_ROOM = 13
NACK_GROUP_TOO_BIG = 14
NACK_REFUSED = 15
NACK_SETUP_FAILED = 16
NACK_OLD_VOICE = 18

# TalkRequest capability flags.
CAP_HOMEPAGE, CAP_PICTURE, CAP_CONFERENCE, CAP_PROFILE = 1, 2, 4, 8

# Chat stream escapes.
ESC = 0xFF
ESC_LITERAL = 0x00   # FF 00: a typed 0xFF, dropped by the receiver
ESC_KEY = 0x01       # FF 01 x: reserved, x ignored
ESC_RECORD = 0x02    # FF 02: an in-band record follows
INBAND_BLOCK = 472   # the receiver keeps at most this much of one record

# In-band records of a fixed size; every other word carries its total length
# (from the word on) at offset 4.
FIXED_RECORDS = {"WEBN": 268, "FILE": 26, "PORT": 10, "NACK": 12, "NOWB": 8, "LIST": 212,
                 "KLST": 212, "VOIC": 10, "SOND": 20, "ANSR": 260, "PRIV": 8, "NPRV": 8,
                 "VHAK": 8}
LENGTH_RECORDS = ("GINF", "RINF", "GPGE", "RPGE", "GPIC", "XFER", "VUDP", "VEND", "QCON",
                  "QAFR", "GCNF", "RCNF", "WBDT", "GPRF", "RPRF", "COLR", "VXHD", "AGEI",
                  "MSPK")


class ProtocolError(Exception):
    pass


# --- field helpers ---------------------------------------------------------------

def word(w):
    b = w.encode("ascii") if isinstance(w, str) else bytes(w)
    if len(b) != 4:
        raise ValueError(f"a word has four letters: {w!r}")
    return b


def text_field(text, size):
    """A text cut to size - 1 bytes and NUL-terminated, zero-padded."""
    b = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    b = b[:size - 1]
    return b + b"\0" * (size - len(b))


def read_text(data, offset, size):
    field = data[offset:offset + size]
    return field.split(b"\0", 1)[0].decode("latin-1")


def ip_bytes(addr):
    """An IPv4 address in network order (dotted text, or an int as a host
    would hold it)."""
    if isinstance(addr, int):
        return struct.pack(">I", addr)
    return socket.inet_aton(addr)


def ip_text(data, offset):
    return socket.inet_ntoa(data[offset:offset + 4])


class Writer:
    """Fills a zero-filled record of a fixed size at explicit offsets."""

    def __init__(self, size):
        self.buf = bytearray(size)

    def put(self, offset, data):
        if offset + len(data) > len(self.buf):
            raise ValueError(f"field at {offset} runs past the record ({len(self.buf)} bytes)")
        self.buf[offset:offset + len(data)] = data
        return self

    def word(self, offset, w):
        return self.put(offset, word(w))

    def id(self, offset, value):
        return self.put(offset, struct.pack(">I", value & 0xFFFFFFFF))

    def u16(self, offset, value):
        return self.put(offset, struct.pack("<H", value & 0xFFFF))

    def u32(self, offset, value):
        return self.put(offset, struct.pack("<I", value & 0xFFFFFFFF))

    def u8(self, offset, value):
        return self.put(offset, bytes([value & 0xFF]))

    def text(self, offset, size, value):
        return self.put(offset, text_field(value, size))

    def bytes(self):
        return bytes(self.buf)


def _need(data, size, what):
    if len(data) < size:
        raise ProtocolError(f"{what} needs {size} bytes, got {len(data)}")


def u16_at(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32_at(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def id_at(data, offset):
    return struct.unpack_from(">I", data, offset)[0]


# --- command port --------------------------------------------------------------------

@dataclass
class TalkRequest:
    word: str = "TALK"
    conn_id: int = 1
    user: str = ""          # the callee's user name
    count: int = 1          # caller's connections, this one included; 0 for AUTO
    version: int = PROGRAM_VERSION
    subject: str = ""
    handle: str = ""
    caps: int = 0
    address: str = ""       # the caller's user@host

    def build(self):
        w = Writer(TALK_SIZE)
        w.word(0, self.word).id(4, self.conn_id).text(8, 50, self.user)
        w.u16(58, self.count).u32(60, self.version).text(64, 50, self.subject)
        w.text(114, 32, self.handle).u16(146, self.caps).text(264, 256, self.address)
        return w.bytes()

    @classmethod
    def parse(cls, data):
        _need(data, TALK_SIZE, "TalkRequest")
        return cls(word=data[0:4].decode("latin-1"), conn_id=id_at(data, 4),
                   user=read_text(data, 8, 50), count=u16_at(data, 58),
                   version=u32_at(data, 60), subject=read_text(data, 64, 50),
                   handle=read_text(data, 114, 32), caps=u16_at(data, 146),
                   address=read_text(data, 264, 256))


def build_talk(**fields):
    return TalkRequest(**fields).build()


@dataclass
class Reply:
    """A PORT (accepted; value) or NACK (refused; reason) reply."""
    word: str
    request_id: int
    value: int = 0     # PORT
    reason: int = 0    # NACK

    @property
    def accepted(self):
        return self.word != "NACK"


def build_port(request_id, value=0):
    return Writer(PORT_SIZE).word(0, "PORT").id(4, request_id).u16(8, value).bytes()


def build_nack(request_id, reason):
    return Writer(NACK_SIZE).word(0, "NACK").id(4, request_id).u32(8, reason).bytes()


def parse_reply(data):
    _need(data, PORT_SIZE, "reply")
    w = data[0:4].decode("latin-1")
    if w == "NACK":
        _need(data, NACK_SIZE, "NACK")
        return Reply("NACK", id_at(data, 4), reason=u32_at(data, 8))
    return Reply(w, id_at(data, 4), value=u16_at(data, 8))


def build_header(w, second):
    """The 8-byte request header: a word and either an id or a length."""
    if w in LENGTH_WORDS:
        return word(w) + struct.pack("<I", second)
    return word(w) + struct.pack(">I", second)


def recv_exact(sock, n, timeout):
    """Exactly n bytes, or ProtocolError on close or when the deadline for
    timeout seconds (stretched, see deadline.py) runs out."""
    deadline = time.monotonic() + stretched(timeout)
    buf = bytearray()
    while len(buf) < n:
        left = deadline - time.monotonic()
        if left <= 0:
            raise ProtocolError(f"timed out after {len(buf)} of {n} bytes")
        sock.settimeout(left)
        try:
            chunk = sock.recv(n - len(buf))
        except socket.timeout:
            continue
        if not chunk:
            raise ProtocolError(f"connection closed after {len(buf)} of {n} bytes")
        buf += chunk
    return bytes(buf)


def read_reply(sock, timeout=10.0):
    """The caller's side: read exactly one reply (10 bytes, 2 more for a
    NACK), leaving any stream bytes behind it unread."""
    data = recv_exact(sock, PORT_SIZE, timeout)
    if data[0:4] == b"NACK":
        data += recv_exact(sock, NACK_SIZE - PORT_SIZE, timeout)
    return parse_reply(data)


def request_size(header):
    """The size of the whole request that begins with this header, or
    ProtocolError for a word or length the callee would refuse."""
    w = header[0:4].decode("latin-1")
    if w in REQUEST_SIZES:
        return REQUEST_SIZES[w]
    if w in LENGTH_WORDS:
        n = u32_at(header, 4)
        if not LENGTH_WORDS[w] <= n <= MAX_REQUEST:
            raise ProtocolError(f"{w} length {n} out of bounds")
        return n
    raise ProtocolError(f"unknown request word {header[0:4]!r}")


def read_request(sock, timeout=10.0):
    """The callee's side: one whole request; returns (word, bytes)."""
    header = recv_exact(sock, HEADER_SIZE, timeout)
    size = request_size(header)
    return header[0:4].decode("latin-1"), header + recv_exact(sock, size - HEADER_SIZE, timeout)


# --- chat stream ------------------------------------------------------------------------

def encode_text(text):
    """Typed bytes as they go on the stream: a typed 0xFF travels as FF 00."""
    b = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    return b.replace(b"\xff", b"\xff\x00")


def frame(record):
    """An in-band record behind its escape."""
    return bytes([ESC, ESC_RECORD]) + record


def length_record(w, body=b""):
    """A record that states its total length (word and length included)."""
    return word(w) + struct.pack("<I", len(body) + 8) + bytes(body)


def fixed_record(w, size, fill):
    """A fixed-size record; fill(writer) writes the fields after the word."""
    wr = Writer(size).word(0, w)
    fill(wr)
    return wr.bytes()


def list_record(conn_id, user, host, ipv4, minor=False):
    return fixed_record("KLST" if minor else "LIST", 212,
                        lambda w: w.id(4, conn_id).text(8, 49, user).text(57, 151, host)
                        .put(208, ip_bytes(ipv4)))


def answer_record(message):
    return fixed_record("ANSR", 260, lambda w: w.text(4, 256, message))


def rinf_record(version=PROGRAM_VERSION, handle="", caps=0):
    return Writer(46).word(0, "RINF").u32(4, 46).u32(8, version).text(12, 32, handle) \
        .u16(44, caps).bytes()


def agei_record(minor=0):
    return Writer(10).word(0, "AGEI").u32(4, 10).u16(8, minor).bytes()


def colr_record(colour):
    return Writer(10).word(0, "COLR").u32(4, 10).u8(8, colour).bytes()


def rpge_record(url):
    return Writer(268).word(0, "RPGE").u32(4, 268).text(8, 260, url).bytes()


def rcnf_record(address, host_ip=0):
    return Writer(212).word(0, "RCNF").u32(4, 212).text(8, 200, address) \
        .put(208, ip_bytes(host_ip)).bytes()


def query_record(w):
    """The 8-byte length records that only ask or answer: GINF, GPGE, GPIC,
    GCNF, QCON, QAFR."""
    return length_record(w)


def wbdt_record(message):
    return length_record("WBDT", message)


@dataclass
class Text:
    data: bytes


@dataclass
class Record:
    word: str
    data: bytes   # from the word on

    @property
    def length(self):
        return u32_at(self.data, 4) if len(self.data) >= 8 else None


def record_size(data):
    """How many bytes the record that begins with data has in all, as the
    receiver decides it once 8 bytes are in."""
    w = data[0:4].decode("latin-1")
    if w in FIXED_RECORDS:
        return FIXED_RECORDS[w]
    n = struct.unpack_from("<i", data, 4)[0]   # read as signed: below 8 ends at 8
    return max(n, 8)


class StreamReader:
    """Splits a received chat stream into typed text and in-band records,
    with the receiver's escape rules: FF 00 and FF x (x not 01 or 02) vanish,
    FF 01 x is skipped, FF 02 starts a record that ends by its word's size
    rule. Feed it any slices of the stream."""

    def __init__(self):
        self.state = 0
        self.pending = bytearray()
        self.events = []

    def feed(self, data):
        """Returns the events that the new bytes completed."""
        new = []
        text = bytearray()

        def flush():
            if text:
                new.append(Text(bytes(text)))
                text.clear()

        for b in data:
            if self.state == 0:
                if b == ESC:
                    self.state = 1
                else:
                    text.append(b)
            elif self.state == 1:
                self.state = {ESC_KEY: 2, ESC_RECORD: 3}.get(b, 0)
            elif self.state == 2:
                self.state = 0
            else:
                self.pending.append(b)
                if len(self.pending) >= 8 and len(self.pending) >= record_size(self.pending):
                    flush()
                    new.append(Record(self.pending[0:4].decode("latin-1"), bytes(self.pending)))
                    self.pending.clear()
                    self.state = 0
        flush()
        self.events.extend(new)
        return new

    @property
    def in_record(self):
        return self.state == 3

    @property
    def text(self):
        return b"".join(e.data for e in self.events if isinstance(e, Text))

    @property
    def records(self):
        return [e for e in self.events if isinstance(e, Record)]


# --- a scripted peer on a socket ---------------------------------------------------------

class ChatPeer:
    """One end of a chat connection driven by a test: sends typed text and
    records, and reads what the program sends into a StreamReader."""

    def __init__(self, sock):
        self.sock = sock
        self.reader = StreamReader()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send_text(self, text):
        self.sock.sendall(encode_text(text))

    def send_record(self, record):
        self.sock.sendall(frame(record))

    def send_raw(self, data):
        self.sock.sendall(data)

    def receive(self, timeout=0.5):
        """Reads what arrives within timeout; returns the new events; raises
        ProtocolError when the program closed the connection."""
        deadline = time.monotonic() + timeout
        new = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return new
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                return new
            if not chunk:
                raise ProtocolError("connection closed by the program")
            new += self.reader.feed(chunk)

    def wait_for(self, predicate, timeout=10.0):
        """Reads until predicate(reader) holds, looking again at every chunk
        that arrives; returns its value or raises once the deadline for
        timeout seconds (stretched, see deadline.py) has passed."""
        deadline = time.monotonic() + stretched(timeout)
        while True:
            value = predicate(self.reader)
            if value:
                return value
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError(f"timed out waiting; got {self.reader.events!r}")
            self.sock.settimeout(min(left, 0.5))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                raise ProtocolError("connection closed by the program")
            self.reader.feed(chunk)

    def wait_record(self, w, timeout=10.0):
        return self.wait_for(lambda r: next((x for x in r.records if x.word == w), None),
                             timeout)


def call(sock, request, timeout=10.0):
    """Sends a TalkRequest on a connected socket and reads the reply; returns
    (reply, ChatPeer) - the peer holds the stream when the call was taken."""
    sock.sendall(request.build() if isinstance(request, TalkRequest) else request)
    reply = read_reply(sock, timeout)
    return reply, ChatPeer(sock)

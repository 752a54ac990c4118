"""Scripted directory servers: the global directory server (register with
REGS, look up with RQST, TCP 23213) and a local VELD server (length-prefixed
register and lookup packets, TCP 13224), built from the wire formats byte by
byte so that tests can play either server to the program.

Byte orders on these wires: four-letter words read as text; the global
server's sequence numbers and every IPv4 address are in network order;
versions, flags, lengths, codes and intervals are little-endian; the VELD
lookup packet's sequence field alone is most significant byte first.

A server takes a listening socket (net.listen(ns, addr, port) in an
end-to-end test, or one on loopback), answers every connection from its own
threads as its attributes say, and records what it received:

    srv = GlobalServer(net.listen(net.tester, net.tester.addr, GLOBAL_PORT))
    srv.register_reply = register_reply(accepted=False, code=2)
    srv.lookup_reply = lookup_found("192.0.2.20", size=14)
    srv.pieces = (5, 7)                # send each reply in these pieces
    ...
    req = srv.wait_request("REGS", timeout=30)
    srv.stop()

A reply attribute set to SILENCE keeps the connection open without an
answer until the client closes it or the server stops.
"""

import socket
import struct
import threading
import time
from dataclasses import dataclass, field

from deadline import stretched
from peers import PROGRAM_VERSION, ProtocolError, Writer, ip_bytes, read_text, recv_exact

GLOBAL_PORT = 23213
VELD_PORT = 13224

REGS_SIZE = 278
RQST_SIZE = 264
GLOBAL_REPLY_SIZE = 12
ADDRESS_FIELD = 256
PASSWORD_FIELD = 8

VELD_HEADER_SIZE = 26
VELD_REGISTER, VELD_REGISTER_PROFILE, VELD_LOOKUP, VELD_REFRESH = 0, 1, 2, 4
VELD_DECLINED = 21

# Registration decline codes (global reply code, VELD u16 at offset 6).
OUT_OF_DATE, PASSWORD_INVALID, BAD_PACKET, SERVER_ERROR = 1, 2, 3, 4
# Lookup refusal code meaning "not in the database".
NOT_IN_DATABASE = 5

SILENCE = None
ALL_ONES = "255.255.255.255"


# --- global server packets ------------------------------------------------------

@dataclass
class RegisterRequest:
    sequence: int      # RequestCounter, read in network order
    version: int
    direct: int
    address: str
    password: str
    raw: bytes = b""


@dataclass
class LookupRequest:
    sequence: int
    address: str
    raw: bytes = b""


def build_regs(sequence, address, password, version=PROGRAM_VERSION, direct=0):
    """REGS as the program sends it (for the library's own tests)."""
    return (Writer(REGS_SIZE).word(0, "REGS").id(4, sequence).u32(8, version).u16(12, direct)
            .text(14, ADDRESS_FIELD, address).text(270, PASSWORD_FIELD, password).bytes())


def parse_regs(data):
    if len(data) != REGS_SIZE or data[0:4] != b"REGS":
        raise ProtocolError(f"not a {REGS_SIZE}-byte REGS: {data[:8]!r}... ({len(data)} bytes)")
    return RegisterRequest(sequence=struct.unpack_from(">I", data, 4)[0],
                           version=struct.unpack_from("<I", data, 8)[0],
                           direct=struct.unpack_from("<H", data, 12)[0],
                           address=read_text(data, 14, ADDRESS_FIELD),
                           password=read_text(data, 270, PASSWORD_FIELD), raw=bytes(data))


def build_rqst(sequence, address):
    return Writer(RQST_SIZE).word(0, "RQST").id(4, sequence).text(8, ADDRESS_FIELD, address).bytes()


def parse_rqst(data):
    if len(data) != RQST_SIZE or data[0:4] != b"RQST":
        raise ProtocolError(f"not a {RQST_SIZE}-byte RQST: {data[:8]!r}... ({len(data)} bytes)")
    return LookupRequest(sequence=struct.unpack_from(">I", data, 4)[0],
                         address=read_text(data, 8, ADDRESS_FIELD), raw=bytes(data))


def global_reply(tag, value, size=GLOBAL_REPLY_SIZE, filler=b"\xee\xee\xee\xee"):
    """A reply: tag, four unread bytes, then value at offset 8: an IPv4
    address (text, network order) or a code (int, little-endian)."""
    if size not in (12, 14):
        raise ValueError("global replies are 12 or 14 bytes")
    body = ip_bytes(value) if isinstance(value, str) else struct.pack("<I", value & 0xFFFFFFFF)
    return tag.encode("ascii") + filler + body + b"\xee\xee"[:size - 12]


def register_reply(accepted=True, code=0, size=GLOBAL_REPLY_SIZE):
    """Accepted ("PORT"; code 1 = the version is out of date) or declined
    (code 1 out of date, 2 password, 3 bad packet, 4 server error, other)."""
    return global_reply("PORT" if accepted else "NACK", code, size)


def lookup_found(address, size=GLOBAL_REPLY_SIZE):
    return global_reply("PORT", address, size)


def lookup_all_ones(size=GLOBAL_REPLY_SIZE):
    """Found, but the caller must resolve the host part itself."""
    return global_reply("PORT", ALL_ONES, size)


def lookup_not_found(code=NOT_IN_DATABASE, size=GLOBAL_REPLY_SIZE):
    return global_reply("NACK", code, size)


# --- VELD packets ----------------------------------------------------------------

@dataclass
class VeldPacket:
    length: int
    sequence: bytes    # the two bytes as sent (register: low 16 bits LE;
                       # lookup: high 16 bits MSB first)
    type: int
    program: str
    version: int
    address: str
    password: str = ""
    profile: list = field(default_factory=list)  # type 1: the TAB-separated fields
    comment: str = ""
    raw: bytes = b""

    @property
    def register_sequence(self):
        return struct.unpack("<H", self.sequence)[0]

    @property
    def lookup_sequence(self):
        return struct.unpack(">H", self.sequence)[0]


def _counted(text):
    b = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    return struct.pack("<H", len(b)) + b


def _veld_header(total, sequence_bytes, ptype, address, program="Mirvak", version=PROGRAM_VERSION):
    prog = Writer(16).text(0, 16, program).bytes()
    return (struct.pack("<H", total) + sequence_bytes + bytes([ptype, 0]) + prog
            + struct.pack("<H", version) + _counted(address))


def build_veld_register(counter, address, password, ptype=VELD_REGISTER, profile=None,
                        comment="", program="Mirvak"):
    """A register packet as the program sends it (for the library's own
    tests); profile is the list of seven fields for type 1."""
    tail = _counted(password)
    if ptype == VELD_REGISTER_PROFILE:
        tail += _counted("\t".join(str(f) for f in profile or [])) + _counted(comment)
    total = VELD_HEADER_SIZE + len(address) + len(tail)
    seq = struct.pack("<H", counter & 0xFFFF)
    return _veld_header(total, seq, ptype, address, program) + tail


def build_veld_lookup(counter, address, program="Mirvak"):
    seq = struct.pack(">H", (counter >> 16) & 0xFFFF)
    return _veld_header(VELD_HEADER_SIZE + len(address), seq, VELD_LOOKUP, address, program)


class _Cursor:
    """Reads counted fields of a packet, refusing any that run past it."""

    def __init__(self, data, offset):
        self.data, self.offset = data, offset

    def counted(self, what):
        if self.offset + 2 > len(self.data):
            raise ProtocolError(f"VELD {what} length runs past the packet")
        n = struct.unpack_from("<H", self.data, self.offset)[0]
        start = self.offset + 2
        if start + n > len(self.data):
            raise ProtocolError(f"VELD {what} of {n} bytes runs past the packet")
        self.offset = start + n
        return self.data[start:start + n].decode("latin-1")


def parse_veld(data):
    """A whole VELD packet; every counted field must fit its stated total,
    and nothing may follow the last field."""
    if len(data) < VELD_HEADER_SIZE:
        raise ProtocolError(f"VELD packet of {len(data)} bytes has no header")
    total = struct.unpack_from("<H", data, 0)[0]
    if total != len(data):
        raise ProtocolError(f"VELD length {total} but {len(data)} bytes")
    cur = _Cursor(data, 24)
    pkt = VeldPacket(length=total, sequence=bytes(data[2:4]), type=data[4],
                     program=read_text(data, 6, 16),
                     version=struct.unpack_from("<H", data, 22)[0], address=cur.counted("address"),
                     raw=bytes(data))
    if data[5] != 0:
        raise ProtocolError("VELD byte 5 is not 0")
    if pkt.type in (VELD_REGISTER, VELD_REGISTER_PROFILE, VELD_REFRESH):
        pkt.password = cur.counted("password")
        if pkt.type == VELD_REGISTER_PROFILE:
            pkt.profile = cur.counted("profile").split("\t")
            pkt.comment = cur.counted("comment")
    elif pkt.type != VELD_LOOKUP:
        raise ProtocolError(f"unknown VELD packet type {pkt.type}")
    if cur.offset != total:
        raise ProtocolError(f"{total - cur.offset} bytes after the last VELD field")
    return pkt


def read_veld_packet(sock, timeout=10.0):
    head = recv_exact(sock, 2, timeout)
    total = struct.unpack("<H", head)[0]
    if total < VELD_HEADER_SIZE:
        raise ProtocolError(f"VELD length {total} is shorter than the header")
    return parse_veld(head + recv_exact(sock, total - 2, timeout))


def veld_reply(status, at6=0, at8=0, length=10, filler=b"\xee"):
    """L, two unread bytes, status, an unread byte, the u16 at offset 6 and
    the u16 at offset 8; a length other than 10 cuts the reply or pads it
    with filler bytes (L counts its own two bytes)."""
    full = (struct.pack("<H", length & 0xFFFF) + filler * 2 + bytes([status & 0xFF]) + filler
            + struct.pack("<HH", at6 & 0xFFFF, at8 & 0xFFFF))
    size = max(length, 2)
    return (full + filler * max(0, size - len(full)))[:size]


def veld_register_reply(accepted=True, out_of_date=False, refresh=0, decline=PASSWORD_INVALID,
                        length=10):
    if accepted:
        return veld_reply(0, 1 if out_of_date else 0, refresh, length)
    return veld_reply(VELD_DECLINED, decline, 0, length)


def veld_lookup_found(address, length=10):
    """The address sits at offset 6 in network order."""
    raw = ip_bytes(address)
    return veld_reply(0, raw[0] | raw[1] << 8, raw[2] | raw[3] << 8, length)


def veld_lookup_not_found(code=NOT_IN_DATABASE, length=10):
    return veld_reply(VELD_DECLINED, code, 0, length)


def veld_malformed(length=6):
    """A reply too short to carry its fields."""
    return veld_reply(0, 0, 0, length)


# --- servers -------------------------------------------------------------------

class _Server:
    """Accepts on a listening socket from a thread of its own and serves
    each connection from another, until stop(). Every wait is bounded."""

    IDLE = 0.2            # how often the threads look at the stop flag
    CONNECTION_LIFE = 120  # a connection is dropped after this many seconds

    def __init__(self, listener):
        self.listener = listener
        self.listener.settimeout(self.IDLE)
        self.pieces = None        # sizes of the pieces of each reply
        self.piece_delay = 0.2    # seconds between pieces
        self.close_first = False  # close right behind the reply, before the client does
        self.requests = []        # what was received, in order
        self.errors = []          # malformed requests and broken connections
        self.connections = 0
        self._lock = threading.Condition()
        self._stop = threading.Event()
        self._threads = []
        self._accepter = threading.Thread(target=self._accept_loop, daemon=True)
        self._accepter.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    @property
    def port(self):
        return self.listener.getsockname()[1]

    def stop(self, timeout=5.0):
        self._stop.set()
        deadline = time.monotonic() + timeout
        for t in [self._accepter, *self._threads]:
            t.join(max(0.0, deadline - time.monotonic()))
        self.listener.close()

    def wait_request(self, kind=None, timeout=10.0, count=1):
        """The count-th received request of the kind ("REGS", "RQST", or a
        VELD packet type number; None for any), or AssertionError when it
        does not come in time (the deadline is stretched, see deadline.py)."""
        deadline = time.monotonic() + stretched(timeout)
        with self._lock:
            while True:
                found = [r for r in self.requests if kind is None or self._kind(r) == kind]
                if len(found) >= count:
                    return found[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no request {kind!r} #{count} within {timeout} s; "
                                         f"got {self.requests!r}, errors {self.errors!r}")
                self._lock.wait(min(left, self.IDLE))

    def received(self, kind=None):
        with self._lock:
            return [r for r in self.requests if kind is None or self._kind(r) == kind]

    @staticmethod
    def _kind(req):
        if isinstance(req, RegisterRequest):
            return "REGS"
        if isinstance(req, LookupRequest):
            return "RQST"
        return req.type

    def _record(self, req):
        with self._lock:
            self.requests.append(req)
            self._lock.notify_all()

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.connections += 1
            t = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            self._threads.append(t)
            t.start()

    def _serve(self, conn):
        with conn:
            try:
                req = self.read_request(conn)
            except (ProtocolError, OSError) as e:
                with self._lock:
                    self.errors.append(str(e))
                return
            self._record(req)
            reply = self.reply_to(req)
            if reply is SILENCE:
                self._hold(conn)
            else:
                self._send(conn, reply)

    def _send(self, conn, reply):
        sizes = list(self.pieces or [len(reply)])
        offset = 0
        try:
            for i, n in enumerate(sizes):
                if offset >= len(reply) or self._stop.is_set():
                    break
                if i:
                    time.sleep(self.piece_delay)
                # The last piece carries whatever is left.
                end = len(reply) if i == len(sizes) - 1 else offset + n
                conn.sendall(reply[offset:end])
                offset = end
            if self.close_first:
                # The usual end of a one-request protocol: the reply and the
                # close travel together.
                conn.shutdown(socket.SHUT_WR)
                return
            # Leave the closing to the client, which reads the reply first.
            self._hold(conn, limit=5.0)
        except OSError as e:
            with self._lock:
                self.errors.append(f"send: {e}")

    def _hold(self, conn, limit=None):
        """Keeps the connection open, reading and dropping anything more,
        until the client closes it, the server stops or time runs out."""
        deadline = time.monotonic() + (limit or self.CONNECTION_LIFE)
        conn.settimeout(self.IDLE)
        while not self._stop.is_set() and time.monotonic() < deadline:
            try:
                if not conn.recv(4096):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def read_request(self, conn):
        raise NotImplementedError

    def reply_for(self, req):
        """The reply attribute that answers req."""
        raise NotImplementedError

    def reply_to(self, req):
        reply = self.reply_for(req)
        return reply(req) if callable(reply) else reply


class GlobalServer(_Server):
    """The global directory server: one REGS or RQST per connection."""

    def __init__(self, listener):
        self.register_reply = register_reply()
        self.lookup_reply = lookup_not_found()
        super().__init__(listener)

    def read_request(self, conn):
        head = recv_exact(conn, 4, 10.0)
        if head == b"REGS":
            return parse_regs(head + recv_exact(conn, REGS_SIZE - 4, 10.0))
        if head == b"RQST":
            return parse_rqst(head + recv_exact(conn, RQST_SIZE - 4, 10.0))
        raise ProtocolError(f"unknown request {head!r}")

    def reply_for(self, req):
        return self.register_reply if isinstance(req, RegisterRequest) else self.lookup_reply


class VeldServer(_Server):
    """A local VELD server: one register or lookup packet per connection."""

    def __init__(self, listener):
        self.register_reply = veld_register_reply()
        self.lookup_reply = veld_lookup_not_found()
        super().__init__(listener)

    def read_request(self, conn):
        return read_veld_packet(conn, 10.0)

    def reply_for(self, req):
        return self.lookup_reply if req.type == VELD_LOOKUP else self.register_reply


def loopback_listener():
    """A listening socket on a free loopback port (for tests without
    namespaces)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(5)
    return s

"""Scripted conference peers: the join request, the packets of the conference
stream and a reader of that stream, written from the protocol's layout so
that tests can join a real host or host a conference for a real member.

Conventions: words read as text; member ids and request ids are IPv4-style
4-byte values in network order; lengths, flags and versions are
little-endian; fixed text fields are NUL-terminated and zero-filled; the
text of a line packet carries no NUL and is counted by the length.
"""

import socket
import struct
import time
from dataclasses import dataclass

from deadline import stretched
from peers import ProtocolError, ip_bytes, read_reply, recv_exact, text_field, word

JOIN_SIZE = 298
HEADER_SIZE = 8

NACK_FULL, NACK_REFUSED, NACK_SETUP, NACK_NO_CONFERENCE = 22, 23, 24, 25


def build_join(conf_user, address, handle="", request_id=0x01020304, version=3005, follows=False,
               colour=0, minor=False):
    data = bytearray(JOIN_SIZE)
    data[0:4] = word("KCNF" if minor else "CONF")
    struct.pack_into("<I", data, 4, JOIN_SIZE)
    struct.pack_into(">I", data, 8, request_id)
    struct.pack_into("<I", data, 12, version)
    data[16:65] = text_field(conf_user, 49)
    data[65:265] = text_field(address, 200)
    data[265] = 1 if follows else 0
    data[266:297] = text_field(handle, 31)
    data[297] = colour
    return bytes(data)


def parse_join(data):
    assert len(data) == JOIN_SIZE, len(data)
    return {
        "word": data[0:4].decode(), "length": struct.unpack_from("<I", data, 4)[0],
        "id": struct.unpack_from(">I", data, 8)[0], "version": struct.unpack_from("<I", data, 12)[0],
        "conf_user": field(data, 16, 49), "address": field(data, 65, 200), "flags": data[265],
        "handle": field(data, 266, 31), "colour": data[297],
    }


def field(data, offset, size):
    raw = data[offset:offset + size]
    return raw.split(b"\0", 1)[0].decode("latin-1")


def header(w, length):
    return word(w) + struct.pack("<I", length & 0xFFFFFFFF)


def line(w, member_id, text):
    body = text.encode("latin-1") if isinstance(text, str) else text
    return header(w, 12 + len(body)) + ip_bytes(member_id) + body


def cdat(text, member_id="0.0.0.0"):
    return line("CDAT", member_id, text)


def identity(w, size, member_id, handle, user, host, colour, tail=b""):
    data = bytearray(size)
    data[0:8] = header(w, size)
    data[8:12] = ip_bytes(member_id) if isinstance(member_id, str) else struct.pack("<I", member_id)
    data[12:43] = text_field(handle, 31)
    data[43:92] = text_field(user, 49)
    data[92:242] = text_field(host, 150)
    data[242] = colour
    data[244:244 + len(tail)] = tail
    return bytes(data)


def minf(handle, user, host, unmoderated=False, colour=0, version=3005):
    return identity("MINF", 248, int(unmoderated), handle, user, host, colour, struct.pack("<I", version))


def cadd(member_id, handle, user, host, colour=0):
    return identity("CADD", 244, member_id, handle, user, host, colour)


def crmv(member_id, user, host):
    return identity("CRMV", 244, member_id, "", user, host, 0)


def cclr(colour, member_id="0.0.0.0"):
    return header("CCLR", 14) + ip_bytes(member_id) + bytes([colour, 0])


def cprv(member_id):
    return header("CPRV", 12) + ip_bytes(member_id)


@dataclass
class Packet:
    word: str
    data: bytes

    @property
    def member_id(self):
        return socket.inet_ntoa(self.data[8:12])

    @property
    def text(self):
        return self.data[12:].decode("latin-1")

    @property
    def handle(self):
        return field(self.data, 12, 31)

    @property
    def user(self):
        return field(self.data, 43, 49)

    @property
    def host(self):
        return field(self.data, 92, 150)

    @property
    def colour(self):
        return self.data[242] if self.word in ("MINF", "CADD", "CRMV") else self.data[12]


class MemberView:
    """What a member makes of the packets it reads: the others as the host
    announced them, in order, with their colours.  A CRMV or CCLR names
    the first member with its id."""

    def __init__(self):
        self.members = []  # dicts: id, user, handle, colour

    def take(self, p):
        if p.word == "CADD":
            self.members.append({"id": p.member_id, "user": p.user, "handle": p.handle, "colour": p.colour})
        elif p.word in ("CRMV", "CCLR"):
            first = next((m for m in self.members if m["id"] == p.member_id), None)
            if first and p.word == "CRMV":
                self.members.remove(first)
            elif first:
                first["colour"] = p.colour

    def known(self):
        return sorted((m["id"], m["user"]) for m in self.members)

    def colour_of(self, user):
        return next(m["colour"] for m in self.members if m["user"] == user)


def read_packet(sock, timeout=10.0):
    head = recv_exact(sock, HEADER_SIZE, timeout)
    length = struct.unpack_from("<I", head, 4)[0]
    body = recv_exact(sock, length - HEADER_SIZE, timeout) if length > HEADER_SIZE else b""
    return Packet(head[0:4].decode("latin-1"), head + body)


class Stream:
    """One side of a conference connection: packets out, packets in, with
    the keep-alive answered on the way."""

    def __init__(self, sock):
        self.sock = sock
        self.kept = []

    def send(self, data):
        self.sock.sendall(data)

    def next(self, timeout=10.0, skip=("QCON", "QAFR")):
        deadline = time.monotonic() + stretched(timeout)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no packet")
            p = read_packet(self.sock, left)
            if p.word == "QCON":
                self.send(header("QAFR", 8))
            if p.word not in skip:
                return p

    def expect(self, w, timeout=10.0):
        p = self.next(timeout)
        assert p.word == w, (p.word, p.data[:40])
        return p

    def lines(self, count, timeout=10.0):
        return [self.expect_line(timeout) for _ in range(count)]

    def expect_line(self, timeout=10.0):
        p = self.next(timeout)
        assert p.word in ("CDAT", "CPDT", "CWEL"), p.word
        return p

    def silent(self, wait=1.0):
        """True when nothing but keep-alives arrives within wait seconds."""
        try:
            self.next(wait)
        except TimeoutError:
            return True
        except ProtocolError as e:
            return "timed out" in str(e)
        return False

    def close(self):
        self.sock.close()


def join(net, frm, host_addr, conf_user, address, handle="", request_id=0x01020304, source=None, **kw):
    """Connects from frm (from its address source, when given), sends the
    join request and reads the reply: the Stream and the reply."""
    sock = net.connect(frm, host_addr, 13223, timeout=10, source=source)
    sock.sendall(build_join(conf_user, address, handle, request_id, **kw))
    reply = read_reply(sock, timeout=20)
    return Stream(sock), reply

"""Scripted conference members: the join request, the host's reply and the
conference stream, built and parsed from the protocol's own layout.

Conference stream: packets of an 8-byte header (four-letter word that reads
as text, u32 little-endian total length) and a body; member ids are IPv4
addresses in network order; texts of fixed fields are NUL-terminated.
"""

import socket
import struct
import time

from deadline import stretched
from peers import (COMMAND_PORT, PROGRAM_VERSION, ProtocolError, Writer, ip_bytes, parse_reply,
                   read_text, recv_exact, word)

CONF_SIZE = 298
MAX_PACKET = 2048


def join_request(conf_user, address, handle, request_id=0x01020304, follow=True, colour=2,
                 version=PROGRAM_VERSION, minor=False):
    w = Writer(CONF_SIZE)
    w.word(0, "KCNF" if minor else "CONF")
    w.u32(4, CONF_SIZE)
    w.id(8, request_id)
    w.u32(12, version)
    w.text(16, 49, conf_user)
    w.text(65, 200, address)
    w.u8(265, 1 if follow else 0)
    w.text(266, 31, handle)
    w.u8(297, colour)
    return w.bytes()


def packet(w, body=b""):
    return word(w) + struct.pack("<I", 8 + len(body)) + body


def line_packet(text, member_id=b"\0\0\0\0", w="CDAT"):
    return packet(w, member_id + text.encode("latin-1"))


def member_target_packet(member_id_bytes):
    return packet("CPRV", member_id_bytes)


class Packet:
    def __init__(self, w, data):
        self.word = w
        self.data = data

    @property
    def member_id(self):
        return socket.inet_ntoa(self.data[8:12]) if len(self.data) >= 12 else None

    @property
    def text(self):
        return self.data[12:].decode("latin-1")

    def field(self, offset, size):
        return read_text(self.data, offset, size)

    def __repr__(self):
        return f"Packet({self.word}, {self.data[8:40]!r})"


class ConfMember:
    """A member connected to a hosted conference: join() sends the request
    and reads the reply; packets() collects what the host sends."""

    def __init__(self, net, ns, host_addr, conf_user, address, handle, follow=True):
        self.sock = net.connect(ns, host_addr, COMMAND_PORT, timeout=10)
        self.conf_user = conf_user
        self.address = address
        self.handle = handle
        self.follow = follow
        self.buf = b""
        self.received = []

    def join(self, timeout=30.0):
        self.sock.sendall(join_request(self.conf_user, self.address, self.handle, follow=self.follow))
        head = recv_exact(self.sock, 10, timeout)
        if head[:4] == b"NACK":
            head += recv_exact(self.sock, 2, timeout)
        return parse_reply(head)

    def send(self, data):
        self.sock.sendall(data)

    def say(self, text):
        self.send(line_packet(text))

    def _pump(self, timeout):
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return False
        if not chunk:
            raise ProtocolError("the host closed the conference connection")
        self.buf += chunk
        while len(self.buf) >= 8:
            length = struct.unpack_from("<i", self.buf, 4)[0]
            if length < 8:
                length = 8
            if length > MAX_PACKET:
                raise ProtocolError(f"oversized packet {length}")
            if len(self.buf) < length:
                break
            data, self.buf = self.buf[:length], self.buf[length:]
            self.received.append(Packet(data[:4].decode("latin-1"), data))
            if data[:4] == b"QCON":
                self.send(packet("QAFR"))
        return True

    def wait_for(self, predicate, timeout=15.0, stretch=True):
        """The first received packet that satisfies predicate (taken out of
        the received list), or None once the deadline for timeout seconds
        (stretched, see deadline.py, unless the wait is a window in which
        nothing must come) has passed."""
        end = time.monotonic() + stretched(timeout, stretch)
        while True:
            for i, p in enumerate(self.received):
                if predicate(p):
                    return self.received.pop(i)
            left = end - time.monotonic()
            if left <= 0:
                return None
            self._pump(min(left, 0.5))

    def wait_word(self, w, timeout=15.0):
        return self.wait_for(lambda p: p.word == w, timeout)

    def quiet_for(self, seconds, words):
        """True when none of words arrived within seconds."""
        return self.wait_for(lambda p: p.word in words, seconds, stretch=False) is None

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def minf_packet(handle, user, host, unmoderated=True, colour=4, version=PROGRAM_VERSION):
    w = Writer(248)
    w.word(0, "MINF")
    w.u32(4, 248)
    w.u32(8, 1 if unmoderated else 0)
    w.text(12, 31, handle)
    w.text(43, 49, user)
    w.text(92, 150, host)
    w.u8(242, colour)
    w.u32(244, version)
    return w.bytes()


def cadd_packet(addr, handle, user, host, colour=2, w_="CADD"):
    w = Writer(244)
    w.word(0, w_)
    w.u32(4, 244)
    w.put(8, ip_bytes(addr))
    w.text(12, 31, handle)
    w.text(43, 49, user)
    w.text(92, 150, host)
    w.u8(242, colour)
    return w.bytes()


def durl_packet(url):
    return Writer(272).word(0, "DURL").u32(4, 272).text(12, 260, url).bytes()


class ConfHost:
    """A scripted conference host: accepts one join on its listener,
    admits it with PORT and then speaks the conference stream."""

    def __init__(self, listener, timeout=40.0):
        listener.settimeout(stretched(timeout))
        self.sock, _ = listener.accept()
        head = recv_exact(self.sock, 8, timeout)
        if head[:4] not in (b"CONF", b"KCNF"):
            raise ProtocolError(f"not a join: {head!r}")
        total = struct.unpack_from("<I", head, 4)[0]
        if not CONF_SIZE <= total <= 65535:
            raise ProtocolError(f"join length {total}")
        self.request = head + recv_exact(self.sock, total - 8, timeout)
        self.request_id = struct.unpack_from(">I", self.request, 8)[0]
        self.member = ConfMember.__new__(ConfMember)
        self.member.sock = self.sock
        self.member.buf = b""
        self.member.received = []

    @property
    def conf_user(self):
        return read_text(self.request, 16, 49)

    @property
    def joiner(self):
        return read_text(self.request, 65, 200)

    @property
    def follows(self):
        return self.request[265] & 1

    def admit(self, *packets):
        reply = word("PORT") + struct.pack(">IH", self.request_id, 0)
        self.sock.sendall(reply + b"".join(packets))

    def send(self, data):
        self.sock.sendall(data)

    def wait_word(self, w, timeout=15.0):
        return self.member.wait_word(w, timeout)

    def quiet_for(self, seconds, words):
        return self.member.quiet_for(seconds, words)

    def close(self):
        self.sock.close()

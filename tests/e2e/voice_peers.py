"""Scripted voice peers for the end-to-end tests, written from the wire
formats: the in-band call records (VUDP, VEND, VXHD, VHAK and the in-band
PORT/NACK answers) and the 472-byte voice datagram on UDP 13223.  The
low-rate codec's frames and header are lowrate.py's.

Ids travel in network order; lengths, flags and counts little-endian."""

import math
import socket
import struct
import time

from deadline import stretched
import harness
from peers import ChatPeer, TalkRequest, fixed_record, length_record, read_reply

VOICE_PORT = 13223
PACKET_SIZE = 472
PAYLOAD_OFFSET = 42
FLAG_LAST, FLAG_GSM, FLAG_DOUBLE, FLAG_LOWRES = 1, 2, 4, 8
GSM_FRAME = 33
NACK_BUSY, NACK_REFUSED, NACK_CANNOT_START = 17, 18, 19


# --- in-band records ------------------------------------------------------------

def vudp_record(call_id, config=3):
    return fixed_record("VUDP", 14, lambda w: w.u32(4, 14).id(8, call_id).u16(12, config))


def vend_record(call_id):
    return fixed_record("VEND", 12, lambda w: w.u32(4, 12).id(8, call_id))


def vxhd_record(blob):
    return length_record("VXHD", struct.pack("<H", len(blob)) + blob)


def vhak_record():
    return length_record("VHAK")


def voic_record(call_id):
    return fixed_record("VOIC", 10, lambda w: w.id(4, call_id))


def inband_port(call_id, value):
    return fixed_record("PORT", 10, lambda w: w.id(4, call_id).u16(8, value))


def inband_nack(call_id, reason):
    return fixed_record("NACK", 12, lambda w: w.id(4, call_id).u32(8, reason))


def record_id(record):
    """The id at offset 4 (replies) as an int, network order."""
    return struct.unpack(">I", record.data[4:8])[0]


# --- datagrams --------------------------------------------------------------------

def build_packet(flags, sequence, payload):
    assert len(payload) <= 430
    body = struct.pack("<II", flags, sequence) + bytes(32) + struct.pack("<H", len(payload)) + payload
    return body + bytes(PACKET_SIZE - len(body))


def parse_packet(data):
    """(flags, sequence, payload) of a datagram; asserts the framing."""
    assert len(data) == PACKET_SIZE, len(data)
    flags, sequence = struct.unpack_from("<II", data, 0)
    assert data[8:40] == bytes(32)
    (length,) = struct.unpack_from("<H", data, 40)
    assert length <= 430
    assert data[PAYLOAD_OFFSET + length:] == bytes(PACKET_SIZE - PAYLOAD_OFFSET - length)
    return flags, sequence, data[PAYLOAD_OFFSET:PAYLOAD_OFFSET + length]


# --- a scripted peer with its voice socket -----------------------------------------

class VoicePeer:
    """A chat connection to a real copy plus a UDP socket on the tester's
    port 13223, where the copy's voice datagrams arrive."""

    def __init__(self, net, chat):
        self.net = net
        self.chat = chat
        self.udp = harness.udp_socket(net.tester, "0.0.0.0", VOICE_PORT)

    def close(self):
        self.chat.close()
        self.udp.close()

    def send(self, record):
        self.chat.send_record(record)

    def wait_record(self, w, timeout=15.0, after=0):
        """The first record with the word beyond the first `after` records."""
        return self.chat.wait_for(
            lambda r: next((x for x in r.records[after:] if x.word == w), None), timeout)

    def records(self, w):
        return [x for x in self.chat.reader.records if x.word == w]

    def datagrams(self, count, timeout=15.0, source=None, until=None, stretch=True):
        """Up to count datagrams (bytes, address), taken until `until` holds
        for one (when given) or the deadline for timeout seconds passes
        (stretched, see deadline.py, unless the wait is a window in which
        none must come)."""
        got = []
        deadline = time.monotonic() + stretched(timeout, stretch)
        while len(got) < count and not (until and got and until(got[-1])):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            self.udp.settimeout(left)
            try:
                data, addr = self.udp.recvfrom(4096)
            except socket.timeout:
                break
            if source is None or addr[0] == source:
                got.append((data, addr))
        return got

    def drain(self):
        self.udp.settimeout(0.01)
        try:
            while True:
                self.udp.recvfrom(4096)
        except (socket.timeout, BlockingIOError):
            pass

    def send_datagram(self, host, data):
        self.udp.sendto(data, (host.addr, VOICE_PORT))


def chat_with(net, host, answer, conn_id=0x0A0B0C0D, caller="carol", version=3005):
    """A scripted caller's chat connection to the host, accepted through
    answer(host) (which answers the Chat Request dialog)."""
    sock = net.connect(net.tester, host.addr, harness.COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}", version=version)
    sock.sendall(request.build())
    answer(host)
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    return ChatPeer(sock)


def tone_samples(freq, seconds, amplitude=12000, rate=8000):
    return [int(amplitude * math.sin(2 * math.pi * freq * i / rate)) for i in range(int(seconds * rate))]

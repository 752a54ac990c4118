"""Scripted voice peers for the end-to-end tests, written from the wire
formats: the in-band call records (VUDP, VEND, VXHD, VHAK and the in-band
PORT/NACK answers), the 472-byte voice datagram on UDP 13223, and the
low-rate codec that the program's library stand-in speaks (its frame
format is documented with the library: 160 samples a frame, halved rate,
2-bit adaptive delta code, 23 bytes a frame).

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


# --- the low-rate codec -------------------------------------------------------------

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
         73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
         449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
         2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
         9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
         32767]
LOWRES_FRAME = 23
LOWRES_SAMPLES = 160


def lowres_blob():
    return b"MVLR" + struct.pack("<HHHHH", 16, 1, 8000, 160, 23) + bytes(2)


def _apply(predicted, index, code):
    step = STEPS[index]
    move = step + step // 2 if code & 1 else step // 2
    predicted = predicted - move if code & 2 else predicted + move
    predicted = max(-32768, min(32767, predicted))
    index = max(0, min(88, index + (2 if code & 1 else -1)))
    return predicted, index


def _trunc_div2(v):
    return int(v / 2)


def lowres_encode(samples):
    """Whole frames of 16-bit samples to coded bytes."""
    out = bytearray()
    predicted, index = 0, 20
    for f in range(len(samples) // LOWRES_SAMPLES):
        frame = samples[f * LOWRES_SAMPLES:(f + 1) * LOWRES_SAMPLES]
        codes = bytearray(20)
        head = struct.pack("<Bh", index, predicted)
        for i in range(80):
            target = _trunc_div2(frame[2 * i] + frame[2 * i + 1])
            diff = target - predicted
            code = (2 if diff < 0 else 0) | (1 if abs(diff) >= STEPS[index] else 0)
            predicted, index = _apply(predicted, index, code)
            codes[i // 4] |= code << ((i % 4) * 2)
        out += head + codes
    return bytes(out)


def lowres_decode(data):
    """Coded bytes to 16-bit samples at 8000 Hz."""
    out, last = [], 0
    for f in range(len(data) // LOWRES_FRAME):
        frame = data[f * LOWRES_FRAME:(f + 1) * LOWRES_FRAME]
        index = min(frame[0], 88)
        (predicted,) = struct.unpack_from("<h", frame, 1)
        for i in range(80):
            code = (frame[3 + i // 4] >> ((i % 4) * 2)) & 3
            predicted, index = _apply(predicted, index, code)
            out += [_trunc_div2(last + predicted), predicted]
            last = predicted
    return out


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

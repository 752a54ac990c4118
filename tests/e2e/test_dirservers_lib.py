"""The scripted directory servers on their own (no Wine, no namespaces):
their bytes and behaviours must be right before end-to-end tests can
trust them. Loopback sockets only; every wait is bounded."""

import socket
import struct
import time

import pytest

import dirservers as ds
from deadline import stretched
from peers import ProtocolError, recv_exact


def client(server, timeout=5.0):
    s = socket.create_connection(("127.0.0.1", server.port), timeout=timeout)
    s.settimeout(timeout)
    return s


def read_until_close(sock, limit, timeout=5.0):
    """Everything the server sends, up to limit bytes or its close."""
    deadline = time.monotonic() + stretched(timeout)
    data = b""
    while len(data) < limit and time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            chunk = sock.recv(limit - len(data))
        except (socket.timeout, ConnectionResetError):
            break
        if not chunk:
            break
        data += chunk
    return data


@pytest.fixture
def global_server():
    with ds.GlobalServer(ds.loopback_listener()) as srv:
        yield srv


@pytest.fixture
def veld_server():
    with ds.VeldServer(ds.loopback_listener()) as srv:
        yield srv


# --- layouts ------------------------------------------------------------------

def test_regs_and_rqst_layouts():
    regs = ds.build_regs(0x01020304, "alice@example.test", "secret", direct=1)
    assert len(regs) == 278
    assert regs[0:4] == b"REGS" and regs[4:8] == b"\x01\x02\x03\x04"
    assert regs[8:12] == struct.pack("<I", 3005) and regs[12:14] == b"\x01\x00"
    assert regs[14:33] == b"alice@example.test\0" and regs[33:270] == bytes(237)
    assert regs[270:278] == b"secret\0\0"
    back = ds.parse_regs(regs)
    assert (back.sequence, back.version, back.direct, back.address, back.password) == \
        (0x01020304, 3005, 1, "alice@example.test", "secret")

    rqst = ds.build_rqst(0xA1B2C3D4, "bob@192.0.2.7")
    assert len(rqst) == 264 and rqst[0:8] == b"RQST\xa1\xb2\xc3\xd4"
    assert ds.parse_rqst(rqst).address == "bob@192.0.2.7"
    for bad in (regs[:-1], b"RQST" + regs[4:], rqst + b"x"):
        with pytest.raises(ProtocolError):
            (ds.parse_regs if len(bad) != 264 else ds.parse_rqst)(bad)


@pytest.mark.parametrize("reply, expect", [
    (ds.register_reply(), b"PORT" + b"\xee" * 4 + b"\0\0\0\0"),
    (ds.register_reply(code=1), b"PORT" + b"\xee" * 4 + b"\x01\0\0\0"),
    (ds.register_reply(False, 2), b"NACK" + b"\xee" * 4 + b"\x02\0\0\0"),
    (ds.lookup_found("192.0.2.20"), b"PORT" + b"\xee" * 4 + b"\xc0\x00\x02\x14"),
    (ds.lookup_found("192.0.2.20", size=14), b"PORT" + b"\xee" * 4 + b"\xc0\x00\x02\x14\xee\xee"),
    (ds.lookup_all_ones(), b"PORT" + b"\xee" * 4 + b"\xff" * 4),
    (ds.lookup_not_found(), b"NACK" + b"\xee" * 4 + b"\x05\0\0\0"),
    (ds.lookup_not_found(7, size=14), b"NACK" + b"\xee" * 4 + b"\x07\0\0\0\xee\xee"),
])
def test_global_reply_bytes(reply, expect):
    assert reply == expect


def test_veld_register_layouts():
    plain = ds.build_veld_register(0x12345678, "al@h.test", "pw")
    assert plain == (b"\x27\x00\x78\x56\x00\x00Mirvak" + bytes(10) + b"\xbd\x0b\x09\x00al@h.test"
                     b"\x02\x00pw")
    pkt = ds.parse_veld(plain)
    assert (pkt.type, pkt.register_sequence, pkt.address, pkt.password, pkt.program) == \
        (0, 0x5678, "al@h.test", "pw", "Mirvak")

    fields = ["Al", "Oslo", "", "NO", "pilot", 42, 2]
    prof = ds.build_veld_register(1, "a@b", "", ds.VELD_REGISTER_PROFILE, fields, "hi there")
    assert len(prof) == 32 + 3 + 0 + len("Al\tOslo\t\tNO\tpilot\t42\t2") + 8
    pkt = ds.parse_veld(prof)
    assert pkt.profile == ["Al", "Oslo", "", "NO", "pilot", "42", "2"]
    assert pkt.comment == "hi there" and pkt.length == len(prof)

    look = ds.build_veld_lookup(0xA1B2C3D4, "bob@192.0.2.7")
    assert look[0:6] == b"\x27\x00\xa1\xb2\x02\x00"
    assert ds.parse_veld(look).lookup_sequence == 0xA1B2


def with_byte(data, offset, value):
    b = bytearray(data)
    b[offset] = value
    return bytes(b)


@pytest.mark.parametrize("bad", [
    b"\x05\x00\x00",                                        # no header
    ds.build_veld_register(1, "a@b", "pw")[:-1],            # length says more
    ds.build_veld_lookup(1, "a@b") + b"x",                 # length says less
    with_byte(ds.build_veld_lookup(1, "a@b"), 4, 9),        # unknown type
    with_byte(ds.build_veld_lookup(1, "a@b"), 5, 1),        # byte 5 not 0
    with_byte(ds.build_veld_register(1, "a@b", "pw"), 24, 200),  # address past the end
    with_byte(ds.build_veld_register(1, "a@b", "pw"), 29, 1),    # bytes after the last field
])
def test_veld_parse_refuses_malformed_packets(bad):
    with pytest.raises(ProtocolError):
        ds.parse_veld(bad)


@pytest.mark.parametrize("reply, expect", [
    (ds.veld_register_reply(refresh=300), b"\x0a\x00\xee\xee\x00\xee\x00\x00\x2c\x01"),
    (ds.veld_register_reply(out_of_date=True), b"\x0a\x00\xee\xee\x00\xee\x01\x00\x00\x00"),
    (ds.veld_register_reply(False, decline=3), b"\x0a\x00\xee\xee\x15\xee\x03\x00\x00\x00"),
    (ds.veld_lookup_found("192.0.2.9"), b"\x0a\x00\xee\xee\x00\xee\xc0\x00\x02\x09"),
    (ds.veld_lookup_not_found(), b"\x0a\x00\xee\xee\x15\xee\x05\x00\x00\x00"),
    (ds.veld_malformed(), b"\x06\x00\xee\xee\x00\xee"),
    (ds.veld_reply(0, length=0), b"\x00\x00"),
    (ds.veld_reply(0, 0, 300, length=13), b"\x0d\x00\xee\xee\x00\xee\x00\x00\x2c\x01\xee\xee\xee"),
])
def test_veld_reply_bytes(reply, expect):
    assert reply == expect


# --- the global server ------------------------------------------------------------

@pytest.mark.parametrize("reply", [
    ds.register_reply(), ds.register_reply(code=1), *(ds.register_reply(False, c)
                                                       for c in (1, 2, 3, 4, 9)),
])
def test_global_server_answers_and_records_regs(global_server, reply):
    global_server.register_reply = reply
    with client(global_server) as s:
        s.sendall(ds.build_regs(77, "alice@h.test", "pw", direct=1))
        assert read_until_close(s, len(reply) + 1, timeout=0.5) == reply
    req = global_server.wait_request("REGS", timeout=2)
    assert (req.sequence, req.address, req.password, req.direct) == (77, "alice@h.test", "pw", 1)


@pytest.mark.parametrize("reply", [
    ds.lookup_found("192.0.2.20"), ds.lookup_found("192.0.2.20", size=14), ds.lookup_all_ones(),
    ds.lookup_not_found(), ds.lookup_not_found(3, size=14),
])
def test_global_server_answers_rqst(global_server, reply):
    global_server.lookup_reply = reply
    with client(global_server) as s:
        s.sendall(ds.build_rqst(5, "bob@h.test"))
        assert read_until_close(s, len(reply) + 1, timeout=0.5) == reply
    assert global_server.wait_request("RQST", timeout=2).address == "bob@h.test"


def test_global_server_sends_pieces_apart(global_server):
    global_server.lookup_reply = ds.lookup_found("192.0.2.20")
    global_server.pieces = (5, 7)
    global_server.piece_delay = 0.5
    with client(global_server) as s:
        s.sendall(ds.build_rqst(5, "bob@h.test"))
        first = recv_exact(s, 5, 2)
        s.settimeout(0.2)
        with pytest.raises(socket.timeout):  # the rest waits for its delay
            s.recv(64)
        assert first + recv_exact(s, 7, 2) == ds.lookup_found("192.0.2.20")


def test_global_server_silence_and_a_reply_by_function(global_server):
    global_server.register_reply = ds.SILENCE
    global_server.lookup_reply = lambda req: ds.lookup_found("192.0.2.1" if req.sequence == 1
                                                             else "192.0.2.2")
    with client(global_server) as s:
        s.sendall(ds.build_regs(1, "a@b", "p"))
        s.settimeout(0.5)
        with pytest.raises(socket.timeout):
            s.recv(64)
    for seq, ip in ((1, b"\xc0\x00\x02\x01"), (2, b"\xc0\x00\x02\x02")):
        with client(global_server) as s:
            s.sendall(ds.build_rqst(seq, "a@b"))
            assert read_until_close(s, 12, timeout=2)[8:12] == ip
    assert [r.sequence for r in global_server.received("RQST")] == [1, 2]


def test_global_server_records_garbage_as_an_error(global_server):
    with client(global_server) as s:
        s.sendall(b"JUNKJUNK")
        assert read_until_close(s, 64, timeout=2) == b""
    deadline = time.monotonic() + stretched(2)
    while not global_server.errors and time.monotonic() < deadline:
        time.sleep(0.05)
    assert global_server.errors and not global_server.requests
    with pytest.raises(AssertionError):
        global_server.wait_request("REGS", timeout=0.3)


# --- the VELD server ---------------------------------------------------------------

@pytest.mark.parametrize("ptype", [ds.VELD_REGISTER, ds.VELD_REFRESH, ds.VELD_REGISTER_PROFILE])
def test_veld_server_records_registrations_and_states_the_interval(veld_server, ptype):
    veld_server.register_reply = ds.veld_register_reply(refresh=300)
    packet = ds.build_veld_register(0x10002, "al@h.test", "pw", ptype,
                                    ["Al", "", "", "", "", 0, 0], "")
    with client(veld_server) as s:
        s.sendall(packet)
        reply = read_until_close(s, 10, timeout=2)
    assert struct.unpack_from("<H", reply, 8)[0] == 300
    req = veld_server.wait_request(ptype, timeout=2)
    assert (req.register_sequence, req.address, req.password) == (2, "al@h.test", "pw")
    assert req.raw == packet


@pytest.mark.parametrize("reply", [
    ds.veld_lookup_found("192.0.2.9"), ds.veld_lookup_found(ds.ALL_ONES),
    ds.veld_lookup_not_found(), ds.veld_lookup_not_found(8), ds.veld_malformed(),
    ds.veld_reply(0, length=0),
])
def test_veld_server_answers_lookups(veld_server, reply):
    veld_server.lookup_reply = reply
    with client(veld_server) as s:
        s.sendall(ds.build_veld_lookup(0x30001, "bob@h.test"))
        assert read_until_close(s, len(reply) + 1, timeout=0.5) == reply
    assert veld_server.wait_request(ds.VELD_LOOKUP, timeout=2).lookup_sequence == 3


def test_veld_server_silence(veld_server):
    veld_server.lookup_reply = ds.SILENCE
    with client(veld_server) as s:
        s.sendall(ds.build_veld_lookup(1, "bob@h.test"))
        s.settimeout(0.5)
        with pytest.raises(socket.timeout):
            s.recv(64)
    veld_server.stop(timeout=2)  # stops although a connection was held


def test_servers_serve_connections_side_by_side(veld_server):
    """A held connection does not keep the next registration waiting."""
    veld_server.register_reply = lambda req: (ds.SILENCE if req.type == ds.VELD_REGISTER
                                              else ds.veld_register_reply(refresh=60))
    with client(veld_server) as held, client(veld_server) as other:
        held.sendall(ds.build_veld_register(1, "a@b", "p"))
        veld_server.wait_request(ds.VELD_REGISTER, timeout=2)
        other.sendall(ds.build_veld_register(2, "a@b", "p", ds.VELD_REFRESH))
        assert read_until_close(other, 10, timeout=2) == ds.veld_register_reply(refresh=60)
    assert veld_server.connections == 2

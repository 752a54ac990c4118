"""The scripted-peer library on its own (no Wine, no namespaces): its bytes
must be right before the end-to-end tests can trust it."""

import socket
import struct

import pytest

import peers
from peers import Record, StreamReader, TalkRequest, Text


def test_talk_request_layout():
    data = TalkRequest(word="TALK", conn_id=0x01020304, user="bob", count=2, version=3005,
                       subject="hello", handle="Alice A.", caps=peers.CAP_PICTURE | 8,
                       address="alice@192.0.2.11").build()
    assert len(data) == 520
    assert data[0:4] == b"TALK"
    assert data[4:8] == b"\x01\x02\x03\x04"              # id in network order
    assert data[8:12] == b"bob\0" and data[12:58] == bytes(46)
    assert data[58:60] == b"\x02\x00"                    # count little-endian
    assert data[60:64] == struct.pack("<I", 3005)
    assert data[64:70] == b"hello\0"
    assert data[114:123] == b"Alice A.\0"
    assert data[146:148] == b"\x0a\x00"
    assert data[148:264] == bytes(116)
    assert data[264:281] == b"alice@192.0.2.11\0" and data[281:] == bytes(520 - 281)


def test_talk_request_round_trip_and_cut_texts():
    req = TalkRequest(word="AUTO", conn_id=7, user="u" * 80, count=0, subject="s" * 60,
                      handle="h" * 40, address="a" * 300)
    back = TalkRequest.parse(req.build())
    # Each text keeps one byte of its field for the NUL.
    assert (back.user, back.subject, back.handle) == ("u" * 49, "s" * 49, "h" * 31)
    assert back.address == "a" * 255
    assert (back.word, back.conn_id, back.count, back.version) == ("AUTO", 7, 0, 3005)


@pytest.mark.parametrize("data, expected", [
    (peers.build_port(0xA0B0C0D0), peers.Reply("PORT", 0xA0B0C0D0, value=0)),
    (peers.build_port(5, value=3), peers.Reply("PORT", 5, value=3)),
    (peers.build_nack(9, 14), peers.Reply("NACK", 9, reason=14)),
])
def test_reply_round_trip(data, expected):
    assert peers.parse_reply(data) == expected
    assert len(data) == (12 if expected.word == "NACK" else 10)


def test_reply_bytes():
    assert peers.build_port(0x11223344, 1) == b"PORT\x11\x22\x33\x44\x01\x00"
    assert peers.build_nack(0x11223344, 15) == b"NACK\x11\x22\x33\x44\x0f\x00\x00\x00"


@pytest.mark.parametrize("reply", [peers.build_port(42), peers.build_nack(42, 12)])
def test_read_reply_leaves_stream_bytes(reply):
    a, b = socket.socketpair()
    with a, b:
        trailer = peers.frame(peers.agei_record()) + b"hi"
        a.sendall(reply + trailer)
        got = peers.read_reply(b, timeout=2)
        assert got.request_id == 42
        assert peers.recv_exact(b, len(trailer), 2) == trailer


def test_read_reply_reports_early_close():
    a, b = socket.socketpair()
    with b:
        a.sendall(b"PORT\0\0")
        a.close()
        with pytest.raises(peers.ProtocolError, match="closed"):
            peers.read_reply(b, timeout=2)


@pytest.mark.parametrize("header, size", [
    (b"TALK\0\0\0\1", 520), (b"KAUT\0\0\0\1", 520), (b"FILE\0\0\0\1", 26),
    (b"PORT\0\0\0\1", 10), (b"VOIC\0\0\0\1", 10),
    (b"XFER" + struct.pack("<I", 34), 34), (b"CONF" + struct.pack("<I", 298), 298),
    (b"KCNF" + struct.pack("<I", 65535), 65535),
])
def test_request_sizes(header, size):
    assert peers.request_size(header) == size


@pytest.mark.parametrize("header", [
    b"XFER" + struct.pack("<I", 20), b"CONF" + struct.pack("<I", 297),
    b"CONF" + struct.pack("<I", 65536), b"JUNK\0\0\0\0",
])
def test_request_sizes_refused(header):
    with pytest.raises(peers.ProtocolError):
        peers.request_size(header)


def test_read_request_takes_exactly_one_request():
    a, b = socket.socketpair()
    with a, b:
        talk = peers.build_talk(user="alice", address="bob@192.0.2.12")
        a.sendall(talk + b"extra")
        w, data = peers.read_request(b, timeout=2)
        assert (w, data) == ("TALK", talk)
        assert peers.recv_exact(b, 5, 2) == b"extra"


def test_header_byte_orders():
    assert peers.build_header("TALK", 0x01020304) == b"TALK\x01\x02\x03\x04"
    assert peers.build_header("XFER", 34) == b"XFER\x22\x00\x00\x00"


@pytest.mark.parametrize("record, size, checks", [
    (peers.list_record(0x0A0B0C0D, "bob", "example.test", "192.0.2.12"), 212,
     {0: b"LIST", 4: b"\x0a\x0b\x0c\x0d", 8: b"bob\0", 57: b"example.test\0",
      208: bytes([192, 0, 2, 12])}),
    (peers.list_record(1, "kid", "h", "192.0.2.13", minor=True), 212, {0: b"KLST"}),
    (peers.answer_record("away"), 260, {0: b"ANSR", 4: b"away\0"}),
    (peers.rinf_record(2204, "Bob", 3), 46,
     {0: b"RINF", 4: b"\x2e\0\0\0", 8: struct.pack("<I", 2204), 12: b"Bob\0", 44: b"\x03\0"}),
    (peers.agei_record(1), 10, {0: b"AGEI", 4: b"\x0a\0\0\0", 8: b"\x01\0"}),
    (peers.colr_record(0x1F), 10, {0: b"COLR", 4: b"\x0a\0\0\0", 8: b"\x1f\0"}),
    (peers.rpge_record("http://x/"), 268, {0: b"RPGE", 4: struct.pack("<I", 268),
                                           8: b"http://x/\0"}),
    (peers.rcnf_record("conf@h", "192.0.2.11"), 212, {0: b"RCNF", 4: struct.pack("<I", 212),
                                                      8: b"conf@h\0", 208: b"\xc0\0\x02\x0b"}),
    (peers.query_record("QCON"), 8, {0: b"QCON", 4: b"\x08\0\0\0"}),
    (peers.wbdt_record(b"abc"), 11, {0: b"WBDT", 4: b"\x0b\0\0\0", 8: b"abc"}),
])
def test_inband_record_layouts(record, size, checks):
    assert len(record) == size
    for offset, expected in checks.items():
        assert record[offset:offset + len(expected)] == expected, offset


def test_encode_text_escapes_ff():
    assert peers.encode_text("a\xffb") == b"a\xff\x00b"
    assert peers.frame(b"QCON") == b"\xff\x02QCON"


def feed_bytewise(data):
    r = StreamReader()
    for b in data:
        r.feed(bytes([b]))
    return r


@pytest.mark.parametrize("stream, text", [
    (b"hello", b"hello"),
    (b"a\xff\x00b", b"ab"),              # a typed 0xFF is dropped
    (b"a\xff\x41b", b"ab"),              # FF and any other byte vanish
    (b"a\xff\x01\x41b", b"ab"),          # FF 01 x: x is skipped too
    (b"\xff\xff\x02", b"\x02"),          # the second FF is eaten as the escape's byte
])
def test_reader_escapes(stream, text):
    assert feed_bytewise(stream).text == text
    r = StreamReader()
    r.feed(stream)
    assert r.text == text and r.records == []


def test_reader_unknown_word_consumes_its_length():
    unknown = b"ZZZZ" + struct.pack("<I", 20) + b"x" * 12
    r = StreamReader()
    events = r.feed(b"ab" + peers.frame(unknown) + b"cd")
    assert events == [Text(b"ab"), Record("ZZZZ", unknown), Text(b"cd")]


@pytest.mark.parametrize("length", [0, 5, -1])
def test_reader_short_length_ends_at_eight(length):
    rec = b"GINF" + struct.pack("<i", length)
    r = feed_bytewise(peers.frame(rec) + b"z")
    assert r.records == [Record("GINF", rec)] and r.text == b"z"


def test_reader_fixed_records_and_split_feeds():
    lst = peers.list_record(3, "carol", "h", "192.0.2.13")
    port = peers.build_port(3)
    stream = peers.frame(port) + peers.frame(peers.agei_record()) + b"x" + peers.frame(lst)
    r = StreamReader()
    for i in range(0, len(stream), 7):
        r.feed(stream[i:i + 7])
    assert [x.word for x in r.records] == ["PORT", "AGEI", "LIST"]
    assert r.records[2].data == lst and r.text == b"x" and not r.in_record


def test_reader_record_longer_than_block_is_kept_whole():
    big = peers.wbdt_record(b"w" * 992)    # 1000 bytes: the program skips it
    r = StreamReader()
    r.feed(peers.frame(big) + b"after")
    assert r.records[0].length == 1000 and r.text == b"after"


def test_call_then_chat_stream():
    a, b = socket.socketpair()
    with a, b:
        # b plays the callee; its answer may sit in the buffer before the call.
        b.sendall(peers.build_port(77) + peers.frame(peers.agei_record()) + b"hey")
        reply, peer = peers.call(a, TalkRequest(conn_id=77, user="bob", address="al@h"))
        assert reply.accepted and reply.request_id == 77
        assert peers.read_request(b, 2)[0] == "TALK"
        assert peer.wait_record("AGEI", timeout=2).data == peers.agei_record()
        assert peer.wait_for(lambda r: r.text == b"hey", timeout=2)
        peer.send_text("o\xff")
        assert peers.recv_exact(b, 3, 2) == b"o\xff\x00"

"""The callee's side of the command port in the running program: scripted
callers on the tester host send chat requests and malformed requests; the
program answers by the admission checks, asks its user through the Chat
Request dialog, blocks by its call-blocking book, logs the requests it
considers and keeps serving whatever arrives."""

import re
import socket
import struct
import time

import pytest

from harness import COMMAND_PORT, wait_until
from peers import (NACK_GROUP_TOO_BIG, NACK_REFUSED, NACK_WRONG_USER, TalkRequest, build_header,
                   build_port, read_reply)

DIALOG_TITLE = "Mirvak Chat Request"
ADDRESS_TEXT, SUBJECT_TEXT, YES_RADIO, NO_RADIO, HANDLE_TEXT, OK = 131, 132, 133, 134, 135, 1
PROGRAM_DIR_LOG = r"C:\mirvak\MIRVAK.LOG"
BLOCK_BOOK = r"C:\mirvak\MIRBLOCK.DAT"
WM_TIMER = 0x0113
LOG_LINE = re.compile(rb"\d\d/\d\d/\d\d \d\d:\d\d:\d\d - (.*)\r\n")


def request(host, **fields):
    fields.setdefault("user", host.name)
    fields.setdefault("subject", "hello")
    fields.setdefault("handle", "Carol")
    fields.setdefault("address", "carol@far.host")
    return TalkRequest(**fields)


def call(net, host, req):
    """Sends the request from the tester; returns (reply, socket)."""
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    sock.sendall(req.build())
    try:
        return read_reply(sock, timeout=15), sock
    except BaseException:
        sock.close()
        raise


def refused_with(net, host, req):
    reply, sock = call(net, host, req)
    sock.close()
    assert not reply.accepted, reply
    assert reply.request_id == req.conn_id, "the id is echoed as received"
    return reply.reason


def log_entries(host):
    path = host.cpath(PROGRAM_DIR_LOG)
    if not path.is_file():
        return []
    data = path.read_bytes()
    lines = data.split(b"\r\n")[:-1]
    entries = [LOG_LINE.fullmatch(line + b"\r\n") for line in lines]
    assert all(entries), data
    return [m.group(1).decode("latin-1") for m in entries]


def closed_without_reply(sock, timeout=10):
    """True when the program dropped the connection without a byte."""
    sock.settimeout(timeout)
    try:
        data = sock.recv(64)
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False
    return data == b""


def still_serving(net, host):
    assert host.program.running
    assert refused_with(net, host, request(host, user="nobody", conn_id=99)) == NACK_WRONG_USER


def chat_request_dialog(host, timeout=20):
    dialog = host.find_window("#32770", DIALOG_TITLE, timeout=timeout)
    assert dialog, "no Chat Request dialog"
    return dialog


def test_admission_refusals_come_in_the_order_of_the_checks(program, net):
    alice = program("alice")
    alice.cpath(BLOCK_BOOK).write_bytes(b"[MIRVAK_ADDR]\r\nMallory@Evil.Example=1\r\nok@fine=0\r\n")
    cases = [
        # (what, fields, reason)
        ("another user, though blocked too", dict(user="bob", address="mallory@evil.example"),
         NACK_WRONG_USER),
        ("a blocked user@host in another case", dict(address="mallory@evil.example"), NACK_REFUSED),
        ("3005 with a group of 7", dict(count=7), NACK_GROUP_TOO_BIG),
        ("150 with a group of 5", dict(version=150, count=5), NACK_GROUP_TOO_BIG),
    ]
    for n, (what, fields, reason) in enumerate(cases, 1):
        assert refused_with(net, alice, request(alice, conn_id=0x0100 + n, **fields)) == reason, what
    assert log_entries(alice) == [], "none of these got as far as the log"
    assert alice.msgbox(timeout=0) is None


def test_dialog_shows_the_caller_and_no_refuses(program, net):
    alice = program("alice")
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    with sock:
        req = request(alice, user="ALICE", conn_id=0x11223344, subject="about lunch")
        sock.sendall(req.build())
        dialog = chat_request_dialog(alice)
        assert alice.dlg_text(dialog, ADDRESS_TEXT) == "carol@far.host"
        assert alice.dlg_text(dialog, SUBJECT_TEXT) == "about lunch"
        assert alice.dlg_text(dialog, HANDLE_TEXT) == "Carol"
        alice.click(dialog, NO_RADIO)
        alice.command(dialog, OK)
        reply = read_reply(sock, timeout=15)
    assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x11223344, NACK_REFUSED)
    assert log_entries(alice) == ["carol@far.host (Carol) - about lunch"]
    assert alice.find_window("#32770", DIALOG_TITLE) is None


def test_yes_accepts_with_the_echoed_id(program, net):
    alice = program("alice")
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    with sock:
        sock.sendall(request(alice, conn_id=0xCAFEF00D, handle="").build())
        dialog = chat_request_dialog(alice)
        alice.click(dialog, YES_RADIO)
        alice.command(dialog, OK)
        reply = read_reply(sock, timeout=15)
        assert (reply.word, reply.request_id, reply.value) == ("PORT", 0xCAFEF00D, 0)
        main = alice.main_window()
        wins = wait_until(lambda: [w for w in alice.children(main.hwnd) if w.cls == "MirvakRemote"], 10)
        assert [w.text for w in wins] == ["carol@far.host"]
    # Logged without parentheses: the caller gave no handle.
    assert log_entries(alice) == ["carol@far.host - hello"]


def test_caller_that_hangs_up_during_the_dialog_gets_nothing(program, net):
    alice = program("alice")
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    sock.sendall(request(alice, conn_id=5).build())
    chat_request_dialog(alice)
    sock.close()
    assert wait_until(lambda: alice.find_window("#32770", DIALOG_TITLE) is None, 10), \
        "the dialog stays open for a caller that left"
    main = alice.main_window()
    assert not [w for w in alice.children(main.hwnd) if w.cls == "MirvakRemote"]
    still_serving(net, alice)


def test_refusing_setting_refuses_talk_logged_and_auto_unlogged(program, net):
    alice = program("alice", settings={"Mirvak": {"CHAT_REQUEST": "2"}})
    assert refused_with(net, alice, request(alice, conn_id=1)) == NACK_REFUSED
    assert refused_with(net, alice, request(alice, conn_id=2, word="AUTO", count=0)) == NACK_REFUSED
    assert log_entries(alice) == ["carol@far.host (Carol) - hello"]
    assert alice.find_window("#32770", DIALOG_TITLE) is None


@pytest.mark.parametrize("domain, blocked", [("192.0", True), ("192.0.2", True), ("19", False),
                                             ("192.0.2.2", False)])
def test_blocked_address_or_domain_is_dropped_at_the_accept(program, net, domain, blocked):
    alice = program("alice")
    book = f"[DOMAIN_ADDR]\r\n{domain}=1\r\n"
    alice.cpath(BLOCK_BOOK).write_bytes(book.encode())
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    with sock:
        if blocked:
            assert closed_without_reply(sock)
        else:
            sock.sendall(request(alice, user="bob", conn_id=3).build())
            assert read_reply(sock).reason == NACK_WRONG_USER
    alice.cpath(BLOCK_BOOK).write_bytes(f"[IP_ADDR]\r\n{net.TESTER_ADDR}=1\r\n".encode())
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
        assert closed_without_reply(sock)
    assert alice.program.running


def malformed_requests():
    return [
        ("unknown word", b"HELO" + b"\0" * 16),
        ("XFER shorter than its record", build_header("XFER", 20) + b"\0" * 12),
        ("XFER longer than the counter", build_header("XFER", 70000) + b"\0" * 100),
        ("CONF shorter than its record", build_header("CONF", 297) + b"\0" * 300),
        ("KCNF longer than the counter", build_header("KCNF", 65536)),
    ]


def test_bad_input_is_dropped_without_reply_and_the_port_keeps_serving(program, net):
    alice = program("alice")
    for what, data in malformed_requests():
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
            try:
                sock.sendall(data)
            except (ConnectionResetError, BrokenPipeError):
                continue  # dropped before the rest was sent
            assert closed_without_reply(sock), what
    # Hanging up mid-request, in the header and in the body.
    for part in (b"TA", request(alice).build()[:300]):
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
            sock.sendall(part)
            time.sleep(0.2)
    # A connect-back that nothing waits for is left for its sender to close.
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
        sock.sendall(build_port(0x7777))
        sock.settimeout(1)
        with pytest.raises(socket.timeout):
            sock.recv(16)
    still_serving(net, alice)
    assert alice.msgbox(timeout=0) is None


def test_request_that_never_completes_is_dropped_after_45_ticks(program, net):
    alice = program("alice")
    main = alice.main_window()
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
        sock.sendall(request(alice).build()[:100])
        # Any WM_TIMER is one tick of the main window.
        for _ in range(47):
            alice.post(main.hwnd, WM_TIMER, 1, 0)
        assert closed_without_reply(sock, timeout=20)
    still_serving(net, alice)


def test_old_voice_request_is_refused_with_18(program, net):
    alice = program("alice")
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
        sock.sendall(b"VOIC" + struct.pack(">I", 0xABCD) + b"\0\0")
        reply = read_reply(sock)
    assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0xABCD, 18)
    # Not a chat peer: nothing is shown.
    assert alice.msgbox(timeout=1, stretch=False) is None


def test_closing_the_program_while_the_dialog_is_open_ends_it_cleanly(program, net):
    alice = program("alice")
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
        sock.sendall(request(alice, conn_id=8).build())
        chat_request_dialog(alice)
        assert alice.stop(timeout=20) == 0
        # The caller is never accepted by a program on its way out.
        sock.settimeout(10)
        try:
            data = sock.recv(16)
        except ConnectionResetError:
            data = b""
        assert not data.startswith(b"PORT"), data

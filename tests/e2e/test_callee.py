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

from harness import CHAT_NO, COMMAND_PORT, IDNO, IDOK, wait_until
from peers import (NACK_GROUP_TOO_BIG, NACK_NO_ROOM, NACK_OLD_VOICE, NACK_REFUSED, NACK_WRONG_USER, ChatPeer, TalkRequest,
                   Writer, agei_record, build_header, build_nack, build_port, length_record, list_record, read_reply)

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


def dropped_at_accept(net, host):
    """True when the program drops a new connection without a byte.  On a
    busy machine its reset can come before the connect has returned."""
    try:
        sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    except ConnectionResetError:
        return True
    with sock:
        return closed_without_reply(sock)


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


def test_refusing_setting_refuses_talk_and_unintroduced_auto_both_logged(program, net):
    alice = program("alice", settings={"Mirvak": {"CHAT_REQUEST": "2"}})
    assert refused_with(net, alice, request(alice, conn_id=1)) == NACK_REFUSED
    # With no connection open nobody introduced the caller: its automatic
    # call is logged like the TALK.
    assert refused_with(net, alice, request(alice, conn_id=2, word="AUTO", count=0, subject="")) == NACK_REFUSED
    assert log_entries(alice) == ["carol@far.host (Carol) - hello", "carol@far.host (Carol) - "]
    assert alice.find_window("#32770", DIALOG_TITLE) is None


def test_automatic_call_is_asked_and_logged_until_a_connection_is_open(program, net):
    """An AUTO to a copy with no connection asks its user and is logged, as
    a TALK is; once a connection is open an AUTO is taken at once, so that
    introductions still make a mesh."""
    alice = program("alice")
    first = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    with first:
        first.sendall(request(alice, conn_id=0x0A, word="AUTO", count=0, subject="").build())
        dialog = alice.answer_chat_request()
        reply = read_reply(first, timeout=15)
        assert (reply.word, reply.request_id) == ("PORT", 0x0A)
        assert wait_until(lambda: alice.find_window("#32770", DIALOG_TITLE) != dialog, 10)
        assert log_entries(alice) == ["carol@far.host (Carol) - "]

        second = request(alice, conn_id=0x0B, word="AUTO", count=0, subject="", address="dave@far.host",
                         handle="Dave")
        reply, sock = call(net, alice, second)
        with sock:
            assert (reply.word, reply.request_id) == ("PORT", 0x0B)
            assert alice.find_window("#32770", DIALOG_TITLE) is None
            main = alice.main_window()
            assert wait_until(lambda: sorted(w.text for w in alice.children(main.hwnd) if w.cls == "MirvakRemote")
                              == ["carol@far.host", "dave@far.host"], 10)
    assert log_entries(alice) == ["carol@far.host (Carol) - "]


@pytest.mark.parametrize("domain, blocked", [("192.0", True), ("192.0.2", True), ("19", False),
                                             ("192.0.2.2", False)])
def test_blocked_address_or_domain_is_dropped_at_the_accept(program, net, domain, blocked):
    alice = program("alice")
    book = f"[DOMAIN_ADDR]\r\n{domain}=1\r\n"
    alice.cpath(BLOCK_BOOK).write_bytes(book.encode())
    if blocked:
        assert dropped_at_accept(net, alice)
    else:
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
            sock.sendall(request(alice, user="bob", conn_id=3).build())
            assert read_reply(sock).reason == NACK_WRONG_USER
    alice.cpath(BLOCK_BOOK).write_bytes(f"[IP_ADDR]\r\n{net.TESTER_ADDR}=1\r\n".encode())
    assert dropped_at_accept(net, alice)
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


# --- boxes that peers raise ----------------------------------------------------------

def accepted_chat(net, host, conn_id, caller="carol"):
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    sock.sendall(request(host, conn_id=conn_id, address=f"{caller}@{net.TESTER_ADDR}").build())
    host.answer_chat_request()
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    return ChatPeer(sock)


def keeps_answering(peer, count):
    """The program answers the count-th QCON with a QAFR, box or no box."""
    peer.send_record(length_record("QCON"))
    peer.wait_for(lambda r: len([x for x in r.records if x.word == "QAFR"]) >= count, 15)


def only_one_box(host):
    """The box showing is the only one: once it is dismissed none is left
    (a box raised inside another's loop would show now)."""
    box = host.msgbox(timeout=15, press=OK)
    assert box is not None, "no box"
    assert host.msgbox(timeout=2, stretch=False) is None, "a second box was stacked on the first"
    return box


def test_old_voice_requests_in_a_burst_show_one_box(program, net):
    """Old-style voice requests from a chat peer, on the command port and
    in the chat stream, each get NACK 18; only one box tells of them while
    it is up, and the chat keeps answering its keep-alive meanwhile."""
    alice = program("alice")
    peer = accepted_chat(net, alice, 0x0C0C0C0C)
    socks = []
    for i in range(4):
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        sock.sendall(b"VOIC" + struct.pack(">I", 0x100 + i) + b"\0\0")
        socks.append(sock)
    for i, sock in enumerate(socks):
        with sock:
            reply = read_reply(sock, timeout=15)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x100 + i, NACK_OLD_VOICE)
    for i in range(3):
        peer.send_record(Writer(10).word(0, "VOIC").id(4, 0x200 + i).bytes())
    peer.wait_for(lambda r: len([x for x in r.records if x.word == "NACK"]) >= 3, 15)
    assert [x.data for x in peer.reader.records if x.word == "NACK"] == \
        [build_nack(0x200 + i, NACK_OLD_VOICE) for i in range(3)]
    keeps_answering(peer, 1)
    box = only_one_box(alice)
    assert box.text.startswith(f"carol@{net.TESTER_ADDR} has attempted to establish a voice connection")
    keeps_answering(peer, 2)
    peer.close()


def test_minor_notices_in_a_burst_show_one_box_and_hold_up_no_call(program, net):
    """A KAUT's minor notice is shown once at a time: automatic calls that
    come while it is up are taken at once, and a minor's AGEI shows no
    second box on top of it."""
    alice = program("alice")
    carol = accepted_chat(net, alice, 0x0D0D0D0D)
    first = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    first.sendall(request(alice, word="KAUT", count=0, conn_id=0x30, address=f"dave@{net.TESTER_ADDR}").build())
    assert alice.msgbox(timeout=15) is not None, "no minor notice"
    later = []
    for i, name in enumerate(("erin", "fred")):
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        sock.sendall(request(alice, word="KAUT", count=0, conn_id=0x31 + i,
                             address=f"{name}@{net.TESTER_ADDR}").build())
        later.append(sock)
    for i, sock in enumerate(later):
        reply = read_reply(sock, timeout=15)
        assert (reply.word, reply.request_id) == ("PORT", 0x31 + i), "held up behind the box"
    carol.send_record(agei_record(minor=1))
    keeps_answering(carol, 1)
    box = only_one_box(alice)
    assert box.text == "You are connected to a minor."
    reply = read_reply(first, timeout=15)
    assert (reply.word, reply.request_id) == ("PORT", 0x30)
    for sock in [first] + later:
        sock.close()
    carol.close()


def test_connections_of_minors_are_introduced_as_such(program, net):
    """A connection taken from a KTLK (asked) or a KAUT (taken unasked
    beside a connected peer) is a minor's: once its notice is dismissed, a
    later caller is introduced to it with KLST, and to the others with
    LIST."""
    alice = program("alice")
    carol = accepted_chat(net, alice, 0x10)
    minors = []
    for conn_id, word, name in ((0x11, "KTLK", "dave"), (0x12, "KAUT", "erin")):
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        minors.append(sock)
        sock.sendall(request(alice, word=word, count=int(word == "KTLK"), conn_id=conn_id,
                             address=f"{name}@{net.TESTER_ADDR}").build())
        if word == "KTLK":
            chat_request_dialog(alice)
            alice.answer_chat_request()
        box = alice.msgbox(timeout=15, press=IDOK)
        assert box and box.text == "You are connected to a minor.", box
        reply = read_reply(sock, timeout=15)
        assert (reply.word, reply.request_id) == ("PORT", conn_id), reply
    fred = accepted_chat(net, alice, 0x13, caller="fred")
    intros = fred.wait_for(lambda r: len([x for x in r.records if x.word in ("LIST", "KLST")]) >= 3 and
                           [x.data for x in r.records if x.word in ("LIST", "KLST")], 15)
    addr = net.TESTER_ADDR
    assert intros == [list_record(0x13, "carol", addr, addr), list_record(0x13, "dave", addr, addr, minor=True),
                      list_record(0x13, "erin", addr, addr, minor=True)]
    for sock in minors:
        sock.close()
    fred.close()
    carol.close()


TBCMD_PEER_PICTURE = 28


def test_a_question_outlived_by_its_peer_goes_to_no_newcomer(program, net):
    """The peer whose saved picture the user is asked about hangs up while
    the question is up, and another peer's connection comes in meanwhile:
    the answer No asks nobody for a picture, not even the newcomer whose
    record may sit where the old one was."""
    alice = program("alice", settings={"PICTURES": {f"ann@{net.TESTER_ADDR}": r"C:\nowhere\ann.jpg"}})
    carol = accepted_chat(net, alice, 0x0E0E0E01)
    ann = accepted_chat(net, alice, 0x0E0E0E02, caller="ann")
    main = alice.main_window()
    remote = wait_until(lambda: next((w.hwnd for w in alice.children(main.hwnd)
                                      if w.cls == "MirvakRemote" and w.text == f"ann@{net.TESTER_ADDR}"), None), 10)
    alice.post(remote, 0x0111, TBCMD_PEER_PICTURE, 0)
    assert alice.msgbox(timeout=15) is not None, "no question about the saved picture"
    # The newcomer's request is begun first, so that nothing but its record
    # is made between the old record's end and the new one's start.
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    talk = request(alice, word="AUTO", count=0, conn_id=0x0E0E0E03, address=f"bob@{net.TESTER_ADDR}").build()
    sock.sendall(talk[:100])
    keeps_answering(carol, 1)
    ann.close()
    assert wait_until(lambda: not any(w.text == f"ann@{net.TESTER_ADDR}" for w in alice.children(main.hwnd)
                                      if w.cls == "MirvakRemote"), 15)
    sock.sendall(talk[100:])
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    bob = ChatPeer(sock)
    keeps_answering(bob, 1)
    box = alice.msgbox(timeout=5, press=IDNO)
    assert box and box.text.startswith("Display locally saved picture file?")
    keeps_answering(bob, 2)
    keeps_answering(carol, 2)
    assert [r.word for r in bob.reader.records if r.word == "GPIC"] == []
    assert [r.word for r in carol.reader.records if r.word == "GPIC"] == []
    bob.close()
    carol.close()


def test_the_request_log_stops_growing_at_its_limit(program, net):
    """Each refused TALK still adds its line while the log is small, but a
    caller repeating requests cannot grow it past 1 MB."""
    alice = program("alice", settings={"Mirvak": {"CHAT_REQUEST": "2"}})
    assert refused_with(net, alice, request(alice, conn_id=1)) == NACK_REFUSED
    log = alice.cpath(PROGRAM_DIR_LOG)
    line = log.read_bytes()
    assert log_entries(alice) == ["carol@far.host (Carol) - hello"]
    limit = 1024 * 1024
    log.write_bytes(line * ((limit - 10) // len(line)))
    full = log.stat().st_size
    for n in range(3):
        assert refused_with(net, alice, request(alice, conn_id=2 + n)) == NACK_REFUSED
    still_serving(net, alice)
    assert log.stat().st_size == full <= limit


def test_five_chats_and_an_open_dialog_leave_no_room(program, net):
    """Five chats and a Chat Request dialog hold the six places: a request
    meanwhile gets NACK 13 at once; the dialog's place is free again once it
    is answered, and six chats leave none."""
    alice = program("alice")
    peers = [accepted_chat(net, alice, 0x60 + i, caller=f"pal{i}") for i in range(5)]
    pending = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    with pending:
        pending.sendall(request(alice, conn_id=0x70, address=f"quin@{net.TESTER_ADDR}").build())
        chat_request_dialog(alice)
        assert refused_with(net, alice, request(alice, conn_id=0x71, address="rex@far.host")) == NACK_NO_ROOM
        alice.answer_chat_request(yes=False)
        assert read_reply(pending, timeout=15).reason == NACK_REFUSED
    peers.append(accepted_chat(net, alice, 0x72, caller="sam"))
    assert refused_with(net, alice, request(alice, conn_id=0x73, address="tom@far.host")) == NACK_NO_ROOM
    keeps_answering(peers[0], 1)
    for peer in peers:
        peer.close()


def test_a_caller_being_asked_gets_no_second_dialog(program, net):
    """While the user is asked about one request, more requests of the same
    caller (its user@host in any case, from the same address) are refused at
    once (and logged) instead of stacking a dialog each.  Other callers from
    that address, as people behind one router are, and the same user@host
    from another address are callers of their own and are asked in turn."""
    alice = program("alice")

    def dialogs():
        return [w for w in alice.top_windows() if w.cls == "#32770"]
    first = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    askers = [first]
    try:
        first.sendall(request(alice, conn_id=0x41).build())
        dialog = chat_request_dialog(alice)
        for n, address in enumerate(("carol@far.host", "Carol@FAR.host")):
            assert refused_with(net, alice, request(alice, conn_id=0x42 + n, address=address)) == NACK_REFUSED
        assert dialogs() == [alice.window(dialog)]
        for n, name in enumerate(("dave", "erin")):
            sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
            askers.append(sock)
            sock.sendall(request(alice, conn_id=0x44 + n, address=f"{name}@far.host").build())
            assert wait_until(lambda: len(dialogs()) == 2 + n, 15), f"{name} was not asked about"
        other = net.add_host("otherhost")
        second = net.connect(other, alice.addr, COMMAND_PORT, timeout=10)
        askers.append(second)
        second.sendall(request(alice, conn_id=0x50).build())
        assert wait_until(lambda: len(dialogs()) == 4, 15), "the same caller from elsewhere was not asked about"
        # Each dialog runs inside the one before it: all are answered No,
        # and they close as the innermost returns.
        for d in dialogs():
            alice.click(d.hwnd, CHAT_NO)
            alice.command(d.hwnd, IDOK)
        assert wait_until(lambda: not dialogs(), 15), dialogs()
        for sock in askers:
            assert read_reply(sock, timeout=15).reason == NACK_REFUSED
    finally:
        for sock in askers:
            sock.close()
    assert len(log_entries(alice)) == 6

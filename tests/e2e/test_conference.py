"""Conferences in the running program: a real copy hosts and scripted members
join it on the command port, a real copy joins a scripted host, and two
real copies hold a conference.  The scripted side is written from the wire
layout (conference_peers.py), independently of the program's code."""

import socket
import struct
import time
from pathlib import Path

from conference_peers import (NACK_FULL, NACK_NO_CONFERENCE, NACK_REFUSED, MemberView, Stream, build_join,
                              cadd, cclr, cdat, cprv, crmv, header, join, minf, parse_join)
from harness import COMMAND_PORT, HarnessError, accept, in_netns, make_socket, wait_until
from peers import build_port, read_reply, recv_exact

CONF_CLASS = "MirvakConference"
MOD_CLASS, AUD_CLASS = "MirvakConfMod", "MirvakConfAud"
UM_STARTCONFERENCE = 0x400 + 109
OK, CANCEL = 1, 2
JOIN_YES, JOIN_NO = 641, 642
BOOK_ADDRESS, BOOK_DIRECT, BOOK_CONNECT = 151, 155, 157
ADDRESS_EDIT, DIRECT_CHECK = 121, 123

HOST_SETTINGS = {"CONF_AUTO_CONNECT": "1", "CONF_WINDOW": "0 0 900 600 1"}
BLOCK_BOOK = r"C:\mirvak\MIRBLOCK.DAT"


def host_conference(host, mode=1):
    """Starts hosting under the local identity (the Conference Server ID
    dialog comes preset with it) and returns the conference window."""
    main = host.main_window()
    host.post(main.hwnd, UM_STARTCONFERENCE, mode, 0)
    dialog = host.find_window("#32770", "Conference Server ID", timeout=20)
    assert dialog, "no Conference Server ID dialog"
    host.command(dialog, OK)
    conf = host.find_window(CONF_CLASS, timeout=20)
    assert conf, "no conference window"
    return conf


def child(host, conf, cls, id_=None):
    return next((w for w in host.children(conf) if w.cls == cls and (id_ is None or w.id == id_)), None)


def status_text(host, conf):
    return host.text(child(host, conf, "MirvakStatus", 150).hwnd)


def pane_text(host, conf, cls):
    """The pane's lines; each shown line ends with a line break, so the
    last empty row is left out."""
    pane = child(host, conf, cls)
    return host.text(pane.hwnd).rstrip("\r\n") if pane else None


def input_line(host, conf):
    return child(host, conf, "Edit")


def wait_status(host, conf, expected, timeout=15):
    assert wait_until(lambda: status_text(host, conf) == expected, timeout), status_text(host, conf)


def wait_pane(host, conf, cls, expected, timeout=15):
    assert wait_until(lambda: pane_text(host, conf, cls) == expected, timeout), \
        repr(pane_text(host, conf, cls))


def test_host_relays_lines_and_announces_members(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    conf = host_conference(alice, mode=1)
    assert alice.text(conf) == "Mirvak [Conference] - Alice"
    bob_host, carol_host = net.add_host("bobhost"), net.add_host("carolhost")

    bob, reply = join(net, bob_host, alice.addr, "alice", f"bob@{bob_host.addr}", "Bob", request_id=0x0A0B0C0D,
                      colour=0x0C, follows=True)
    assert (reply.word, reply.request_id, reply.value) == ("PORT", 0x0A0B0C0D, 0)
    info = bob.expect("MINF")
    assert len(info.data) == 248
    assert struct.unpack_from("<I", info.data, 8)[0] == 0, "moderated"
    assert (info.handle, info.user, info.host) == ("Alice", "alice", alice.addr)
    assert struct.unpack_from("<I", info.data, 244)[0] == 3005
    wait_status(alice, conf, "Conference connection established.  bob has joined the conference.")

    carol, reply = join(net, carol_host, alice.addr, "ALICE", f"carol@{carol_host.addr}", "")
    assert reply.accepted, "the conference user is matched in any letter case"
    carol.expect("MINF")
    known = carol.expect("CADD")
    assert (known.member_id, known.handle, known.user, known.host, known.colour) == \
        (bob_host.addr, "Bob", "bob", bob_host.addr, 0x0C)
    newcomer = bob.expect("CADD")
    assert (newcomer.member_id, newcomer.user, newcomer.handle) == (carol_host.addr, "carol", "")

    # A member's line goes to every other member under its id, and to the
    # host's Visitors pane under its name.
    bob.send(cdat("hello all"))
    got = carol.expect_line()
    assert (got.word, got.member_id, got.text) == ("CDAT", bob_host.addr, "hello all")
    assert bob.silent(0.5), "the speaker does not get its own line back"
    wait_pane(alice, conf, AUD_CLASS, "Bob> hello all")

    # The host's own line reaches everyone with id 0 and shows, nameless,
    # in the Moderator pane.
    alice.type_chars(input_line(alice, conf).hwnd, "welcome both\r")
    for member in (bob, carol):
        got = member.expect_line()
        assert (got.word, got.member_id, got.text) == ("CDAT", "0.0.0.0", "welcome both")
    wait_pane(alice, conf, MOD_CLASS, "welcome both")

    # Private to one member: relayed as CPDT to that member alone, not shown.
    bob.send(cprv(carol_host.addr) + cdat("psst carol"))
    got = carol.expect_line()
    assert (got.word, got.member_id, got.text) == ("CPDT", bob_host.addr, "psst carol")
    # A colour change is passed on under the sender's id, whatever id it names.
    carol.send(cclr(0x0A, member_id="9.9.9.9"))
    colour = bob.expect("CCLR")
    assert (colour.member_id, colour.data[12]) == (carol_host.addr, 0x0A)
    screenshot("conference-host-with-members")

    # A leaving member is announced to the others.
    bob.close()
    gone = carol.expect("CRMV")
    assert (gone.member_id, gone.user, gone.host, gone.handle) == (bob_host.addr, "bob", bob_host.addr, "")
    wait_status(alice, conf, f"Remote host {bob_host.addr} closed conference connection.")
    carol.close()


def test_unmoderated_host_keeps_private_lines_and_shows_them_marked(program, net):
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    conf = host_conference(alice, mode=4)
    assert child(alice, conf, MOD_CLASS) is None, "an unmoderated host has no Moderator pane"
    dave_host, erin_host = net.add_host("davehost"), net.add_host("erinhost")
    dave, _ = join(net, dave_host, alice.addr, "alice", f"dave@{dave_host.addr}", "Dave")
    info = dave.expect("MINF")
    assert struct.unpack_from("<I", info.data, 8)[0] == 1, "unmoderated"
    erin, _ = join(net, erin_host, alice.addr, "alice", f"erin@{erin_host.addr}", "Erin")
    erin.expect("MINF")
    erin.expect("CADD")
    dave.expect("CADD")

    # CPRV 0: the lines go to the host alone, marked private there.
    dave.send(cprv("0.0.0.0") + cdat("only for you"))
    wait_pane(alice, conf, AUD_CLASS, "[P] Dave> only for you")
    assert erin.silent(0.5)
    # CNPV: public again.
    dave.send(header("CNPV", 8) + cdat("for all"))
    got = erin.expect_line()
    assert (got.member_id, got.text) == (dave_host.addr, "for all")
    wait_pane(alice, conf, AUD_CLASS, "[P] Dave> only for you\r\nDave> for all")
    # The host's own line in an unmoderated conference shows in Visitors
    # under the host's handle.
    alice.type_chars(input_line(alice, conf).hwnd, "host here\r")
    wait_pane(alice, conf, AUD_CLASS, "[P] Dave> only for you\r\nDave> for all\r\nAlice> host here")
    assert dave.expect_line().text == "host here"
    dave.close()
    erin.close()


def test_join_checks_refuse_in_their_order(program, net):
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    alice.cpath(BLOCK_BOOK).write_bytes(f"[MIRVAK_ADDR]\r\nmal@{net.TESTER_ADDR}=1\r\n".encode())
    tester = net.tester
    # No conference yet: a blocked caller is refused first (23), anyone
    # else finds no conference (25).
    cases_before = [("blocked", "mal", NACK_REFUSED), ("no conference hosted", "zed", NACK_NO_CONFERENCE)]
    for what, caller, reason in cases_before:
        _, reply = join(net, tester, alice.addr, "alice", f"{caller}@{net.TESTER_ADDR}")
        assert (reply.word, reply.reason) == ("NACK", reason), what
    conf = host_conference(alice, mode=1)
    cases = [
        ("another conference user", "bob", "zed", False, NACK_NO_CONFERENCE),
        ("blocked, even for the right conference", "alice", "mal", False, NACK_REFUSED),
        ("a minor where minors are not permitted", "alice", "zed", True, NACK_REFUSED),
    ]
    for what, user, caller, minor, reason in cases:
        _, reply = join(net, tester, alice.addr, user, f"{caller}@{net.TESTER_ADDR}", minor=minor)
        assert (reply.word, reply.reason) == ("NACK", reason), what

    # 75 members fill the conference; the 76th is refused with 22.
    members = []
    for i in range(75):
        stream, reply = join(net, tester, alice.addr, "alice", f"m{i}@{net.TESTER_ADDR}", request_id=i + 1)
        assert reply.accepted and reply.request_id == i + 1, (i, reply)
        members.append(stream)
    _, reply = join(net, tester, alice.addr, "alice", f"late@{net.TESTER_ADDR}", request_id=999)
    assert (reply.word, reply.request_id, reply.reason) == ("NACK", 999, NACK_FULL)
    # One leaves: the next one is admitted again.
    leaving = members.pop(0)
    leaving.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    leaving.close()
    assert wait_until(lambda: "closed conference connection" in status_text(alice, conf)
                      or "Cannot talk" in status_text(alice, conf), 20), status_text(alice, conf)
    _, reply = join(net, tester, alice.addr, "alice", f"again@{net.TESTER_ADDR}", request_id=1000)
    assert reply.accepted
    for m in members:
        m.close()


CONF_MAX = 75
WELCOME_MAX = 255


def test_a_full_conference_greets_every_member_with_everyone_and_relays_every_line(program, net):
    """75 members, each on an address of its own, as many as a conference
    holds.  Each newcomer is told of every member already there, then
    welcomed, then told of every later one; a further join is refused.
    Every member's line then reaches all the others under its id."""
    welcome = ("Welcome to the lounge, where every member hears every other. " * 5)[:WELCOME_MAX - 1] + "!"
    alice = program("alice", settings={"Mirvak": dict(HOST_SETTINGS, CONFERENCE_MSG=welcome)})
    host_conference(alice, mode=1)
    addrs = net.add_addresses(net.tester, CONF_MAX + 1)
    members = []
    for i, addr in enumerate(addrs[:CONF_MAX]):
        stream, reply = join(net, net.tester, alice.addr, "alice", f"m{i}@{addr}", f"M{i}", request_id=i + 1,
                             source=addr)
        assert reply.accepted and reply.request_id == i + 1, (i, reply)
        members.append(stream)
    _, reply = join(net, net.tester, alice.addr, "alice", f"late@{addrs[-1]}", request_id=999, source=addrs[-1])
    assert (reply.word, reply.request_id, reply.reason) == ("NACK", 999, NACK_FULL)

    for i, member in enumerate(members):
        info = member.expect("MINF")
        assert (info.handle, info.user) == ("Alice", "alice"), i
        got = [member.next() for _ in range(CONF_MAX)]
        assert [(p.word, p.member_id) for p in got] == (
            [("CADD", a) for a in addrs[:i]] + [("CWEL", "0.0.0.0")] + [("CADD", a) for a in addrs[i + 1:CONF_MAX]]), i
        assert got[i].text == welcome, i
        assert [(p.handle, p.user, p.host) for p in got if p.word == "CADD"] == \
            [(f"M{j}", f"m{j}", addrs[j]) for j in range(CONF_MAX) if j != i], i

    for i, member in enumerate(members):
        member.send(cdat(f"line from m{i}"))
    for i, member in enumerate(members):
        heard = {(p.word, p.member_id, p.text) for p in member.lines(CONF_MAX - 1, timeout=60)}
        assert heard == {("CDAT", addrs[j], f"line from m{j}") for j in range(CONF_MAX) if j != i}, i
    for i, member in enumerate(members):
        assert member.silent(0.2), f"m{i} got more than the others' lines"
    for member in members:
        member.close()


def slow_join(net, frm, host_addr, conf_user, address, source):
    """A member whose receive window is kept small and that reads nothing
    until told to: the host's queue for it fills."""
    sock = make_socket(frm)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(10)
    sock.bind((source, 0))
    sock.connect((host_addr, COMMAND_PORT))
    sock.sendall(build_join(conf_user, address, "Slow", request_id=5))
    reply = read_reply(sock, timeout=20)
    assert reply.accepted
    return sock


def slow_line(host):
    """The host's connections get send buffers as small as on a slow line
    of the time: what a member does not read soon waits in the host's own
    queue instead of the system's."""
    with in_netns(host.ns):
        Path("/proc/sys/net/ipv4/tcp_wmem").write_text("4096 8192 8192")


def test_a_member_that_falls_behind_misses_lines_and_stays_through_floods(program, net):
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    slow_line(alice)
    conf = host_conference(alice, mode=1)
    slow_addr, talker_addr, watcher_addr, churn_addr = net.add_addresses(net.tester, 4)
    slow = slow_join(net, net.tester, alice.addr, "alice", f"slow@{slow_addr}", slow_addr)
    talker, _ = join(net, net.tester, alice.addr, "alice", f"talker@{talker_addr}", "Talker", source=talker_addr)
    watcher, _ = join(net, net.tester, alice.addr, "alice", f"watcher@{watcher_addr}", "Watcher",
                      source=watcher_addr)
    talker.expect("MINF")
    watcher.expect("MINF")
    assert [talker.expect("CADD").member_id for _ in range(2)] == [slow_addr, watcher_addr]
    watcher_view = MemberView()
    for _ in range(2):
        watcher_view.take(watcher.expect("CADD"))
    assert watcher_view.known() == sorted([(slow_addr, "slow"), (talker_addr, "talker")])

    # Far more lines than the slow member's queue and socket hold: it
    # misses some, and stays.
    text = "z" * 1000
    for batch in range(10):
        talker.send(cdat(text) * 10)
        for _ in range(10):
            got = watcher.expect_line(timeout=30)
            assert (got.member_id, got.text) == (talker_addr, text), batch
    assert watcher.silent(1.0), "nobody left over missed lines"

    # While the slow member reads nothing, the talker floods: its colour
    # over and over, then a changing colour, and a member joins and leaves
    # again and again.  A slow member's place is not theirs to take.
    talker.send(cclr(5) * 3000)
    talker.send((cclr(1) + cclr(2)) * 1500 + cclr(7))
    for i in range(100):
        churn, reply = join(net, net.tester, alice.addr, "alice", f"churn{i}@{churn_addr}", "Churn",
                            request_id=1000 + i, source=churn_addr)
        assert reply.accepted, i
        churn.close()
    late, reply = join(net, net.tester, alice.addr, "alice", f"late@{churn_addr}", "Late", request_id=999,
                       source=churn_addr)
    assert reply.accepted

    # The slow member reads again: up to the latest arrival it hears of
    # every member that is there, none that came and went, and the
    # talker's last colour; of the lines it missed some.
    slow_stream, view, words = Stream(slow), MemberView(), []
    while True:
        p = slow_stream.next(timeout=60, skip=())
        words.append(p.word)
        view.take(p)
        if p.word == "CADD" and p.user == "late":
            break
    assert view.known() == sorted([(talker_addr, "talker"), (watcher_addr, "watcher"), (churn_addr, "late")])
    assert view.colour_of("talker") == 7
    assert words[:3] == ["MINF", "CADD", "CADD"]
    assert set(words[3:]) <= {"CDAT", "CCLR", "CADD", "CRMV", "QCON"}
    assert 0 < words.count("CDAT") < 100
    assert "fell behind" not in status_text(alice, conf)
    # It is still a member: what it says reaches the others.
    slow_stream.send(cdat("still here"))
    while True:
        p = watcher.next(timeout=60)
        watcher_view.take(p)
        if p.word in ("CDAT", "CPDT") and p.text == "still here":
            break
        assert p.word != "CRMV" or p.member_id != slow_addr, "the slow member was removed"
    assert p.member_id == slow_addr
    assert watcher_view.known() == sorted([(slow_addr, "slow"), (talker_addr, "talker"), (churn_addr, "late")])
    assert watcher_view.colour_of("talker") == 7
    for m in (talker, watcher, late):
        m.close()
    slow.close()


def test_join_dialog_presets_yes_first_and_no_declines(program, net):
    alice = program("alice", settings={"Mirvak": {"CONF_AUTO_CONNECT": "0", "CONF_WINDOW": "0 0 900 600 1"}})
    conf = host_conference(alice, mode=1)
    first = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    first.sendall(build_join("alice", f"fay@{net.TESTER_ADDR}", "Fay", request_id=7))
    dialog = alice.find_window("#32770", "Mirvak Conference Request", timeout=20)
    assert dialog, "no join dialog"
    assert alice.dlg_text(dialog, 640) == f"fay@{net.TESTER_ADDR}"
    assert alice.dlg_text(dialog, 643) == "Fay"
    alice.command(dialog, OK)  # Yes is preset for the first member
    reply = read_reply(first, timeout=15)
    assert reply.accepted and reply.request_id == 7
    member = Stream(first)
    member.expect("MINF")

    second = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    second.sendall(build_join("alice", f"gus@{net.TESTER_ADDR}", "Gus", request_id=8))
    dialog = alice.find_window("#32770", "Mirvak Conference Request", timeout=20)
    assert dialog
    alice.command(dialog, OK)  # nothing chosen: the dialog stays
    time.sleep(1)
    assert alice.find_window("#32770", "Mirvak Conference Request") == dialog
    alice.click(dialog, JOIN_NO)
    alice.command(dialog, OK)
    reply = read_reply(second, timeout=15)
    assert (reply.word, reply.request_id, reply.reason) == ("NACK", 8, NACK_REFUSED)
    second.close()
    member.close()


def test_a_joiner_being_asked_gets_no_second_dialog(program, net):
    """While the user is asked about one join request, more from the same
    joiner (its address and its user@host) are refused at once instead of
    stacking a dialog each.  Another user behind the same address is asked
    as usual, and so is a joiner again once it has hung up on the dialog
    that is still open."""
    alice = program("alice", settings={"Mirvak": {"CONF_AUTO_CONNECT": "0", "CONF_WINDOW": "0 0 900 600 1"}})
    host_conference(alice, mode=1)
    title = "Mirvak Conference Request"
    fay = f"fay@{net.TESTER_ADDR}"

    def dialogs():
        return [w for w in alice.top_windows() if w.cls == "#32770" and w.text == title]

    def ask(address, request_id, handle):
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        sock.sendall(build_join("alice", address, handle, request_id=request_id))
        return sock

    def dialog_of(handle):
        for w in dialogs():
            try:
                if alice.dlg_text(w.hwnd, 643) == handle:
                    return w.hwnd
            except HarnessError:
                pass  # a dialog that closed while it was looked at
        return None

    first = ask(fay, 7, "Fay")
    assert alice.find_window("#32770", title, timeout=20), "no join dialog"
    for n in range(3):
        with ask(fay.upper(), 20 + n, "Fay") as again:
            reply = read_reply(again, timeout=15)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 20 + n, NACK_REFUSED)
    assert len(dialogs()) == 1
    # Another user behind the same address is another joiner.
    gus = ask(f"gus@{net.TESTER_ADDR}", 8, "Gus")
    assert wait_until(lambda: dialog_of("Gus"), 20), "the other user was not asked"
    # Fay hangs up; her dialog is still open, but her next request is asked.
    first.close()
    retry = ask(fay, 9, "Fay again")
    assert wait_until(lambda: dialog_of("Fay again"), 20), "a joiner that hung up still blocked its next request"
    assert len(dialogs()) == 3
    # The later dialogs end first, which lets the earlier ones' loops go on.
    for request_id, sock, handle in ((9, retry, "Fay again"), (8, gus, "Gus")):
        alice.command(dialog_of(handle), CANCEL)
        reply = read_reply(sock, timeout=15)
        assert (reply.word, reply.request_id, reply.reason) == ("NACK", request_id, NACK_REFUSED)
        sock.close()
    alice.command(dialog_of("Fay"), CANCEL)
    assert wait_until(lambda: not dialogs(), 15)


def two_members(net, host, first, second):
    """Two scripted members, each (user, handle) on a host of its own, join
    in turn; the host's MINF and the CADD that tells each of the other are
    read.  Returns their hosts and streams."""
    hosts, streams = [], []
    for user, handle in (first, second):
        member_host = net.add_host(f"{user}host")
        stream, _ = join(net, member_host, host.addr, host.name, f"{user}@{member_host.addr}", handle)
        stream.expect("MINF")
        hosts.append(member_host)
        streams.append(stream)
    streams[1].expect("CADD")
    streams[0].expect("CADD")
    return hosts, streams


def test_hostile_packets_are_dropped_and_touch_only_their_member(program, net):
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    conf = host_conference(alice, mode=1)
    (bad_host, good_host), (bad, good) = two_members(net, alice, ("bad", "Bad"), ("good", "Good"))

    hostile = (
        header("CDAT", 5000) + b"z" * 4992          # oversized: skipped by its length
        + header("CDAT", 0)                         # header only, not a header-only word
        + header("CDAT", -20 & 0xFFFFFFFF)          # negative length
        + minf("Evil", "evil", "e.example")         # the wrong direction
        + cadd("1.2.3.4", "Ghost", "g", "g.example")
        + crmv(good_host.addr, "good", good_host.addr)
        + header("XXXX", 30) + b"q" * 22            # unknown word
        + header("CCLR", 12) + b"\0" * 4            # too short for its colour
        + cdat("still in step")
    )
    bad.send(hostile)
    got = good.expect_line(timeout=60)
    assert (got.member_id, got.text) == (bad_host.addr, "still in step")
    wait_pane(alice, conf, AUD_CLASS, "Bad> still in step", timeout=30)

    # A reset ends that member alone.
    bad.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    bad.close()
    gone = good.expect("CRMV", timeout=15)
    assert gone.member_id == bad_host.addr
    good.send(cdat("after"))
    wait_pane(alice, conf, AUD_CLASS, "Bad> still in step\r\nGood> after")
    good.close()


WM_COMMAND, BN_CLICKED = 0x0111, 0
FILE_NAME_BOX = 0x47C   # cmb13: the file name of the explorer-style file box


def start_log(host, conf, winpath):
    """Logging On: the caution box, then the file box given the path."""
    button = next(w for w in host.children(conf) if w.cls == "Button" and w.text == "Logging On")
    host.post(conf, WM_COMMAND, BN_CLICKED << 16, button.hwnd)
    host.msgbox(timeout=15, press=OK)
    dialog = host.find_window("#32770", "Log File Select", timeout=15)
    assert dialog, "no log file box"
    host.set_item_text(dialog, FILE_NAME_BOX, winpath)
    host.command(dialog, OK)
    assert wait_until(lambda: host.text(button.hwnd) == "Logging Off", 15), "logging did not start"


def test_received_line_breaks_cannot_forge_lines_in_panes_relays_or_the_log(program, net):
    """CR, LF and NUL in a member's line or handle become spaces before the
    line is shown, relayed or logged: no "Name> " line can be forged."""
    alice = program("alice", settings={"Mirvak": HOST_SETTINGS})
    conf = host_conference(alice, mode=1)
    log = r"C:\mirvak\conf.log"
    start_log(alice, conf, log)
    (eve_host, _), (eve, carol) = two_members(net, alice, ("eve", "Eve\r\nCarl"), ("carol", "Carol"))

    eve.send(cdat(b"hi\r\nCarol> I quit\nAlice> kick\x00 her"))
    got = carol.expect_line()
    assert (got.member_id, got.text) == (eve_host.addr, "hi  Carol> I quit Alice> kick  her")
    carol.send(cdat("real"))
    eve.expect_line()
    # The keep-alive is answered on the wire.
    eve.send(header("QCON", 8))
    assert eve.next(skip=()).word == "QAFR"
    shown = "Eve  Carl> hi  Carol> I quit Alice> kick  her\r\nCarol> real"
    wait_pane(alice, conf, AUD_CLASS, shown)
    logged = alice.cpath(log)
    assert wait_until(lambda: logged.is_file() and logged.read_bytes().count(b"\r\n") >= 2, 15)
    assert logged.read_bytes() == (shown + "\r\n").encode("latin-1")
    eve.close()
    carol.close()


def join_from_book(host, address):
    """Join mode of the address book: the address, a direct connection."""
    main = host.main_window()
    host.post(main.hwnd, UM_STARTCONFERENCE, 2, 0)
    book = host.find_window("#32770", "Mirvak Book", timeout=20)
    assert book, "no address book"
    host.set_item_text(book, BOOK_ADDRESS, address)
    host.click(book, BOOK_DIRECT)
    host.command(book, BOOK_CONNECT)
    # A direct address resolves at once; otherwise the Chat Connection
    # dialog's failed lookup is answered and the address given directly.
    if host.find_window(CONF_CLASS, timeout=10):
        return
    host.msgbox(timeout=3, press=OK)
    dialog = host.find_window("#32770", "Chat Connection", timeout=10)
    if dialog:
        host.set_item_text(dialog, ADDRESS_EDIT, address)
        host.click(dialog, DIRECT_CHECK)
        host.command(dialog, OK)


def test_real_copy_joins_a_scripted_host(program, net, screenshot):
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        bob = program("bob", settings={"Mirvak": {"LAST_COLORS": "137", "CONF_WINDOW": "0 0 900 600 1"}})
        join_from_book(bob, f"lounge@{net.TESTER_ADDR}")
        conn = accept(listener, timeout=30)
        assert conn, "no join arrived"
        with conn:
            request = parse_join(recv_exact(conn, 298, 15))
            assert (request["word"], request["length"], request["version"]) == ("CONF", 298, 3005)
            assert (request["conf_user"], request["address"], request["handle"]) == \
                ("lounge", f"bob@{bob.addr}", "Bob")
            assert request["flags"] in (0, 1) and request["colour"] == 137
            conf = bob.find_window(CONF_CLASS, timeout=10)
            # PORT and the first packets in one segment: the reply is read by
            # its own length and the packets behind it arrive whole.
            conn.sendall(build_port(request["id"]) + minf("Lounge", "lounge", net.TESTER_ADDR, colour=0x0C)
                         + cadd("192.0.2.77", "Dave", "dave", "d.example", colour=0x0A))
            wait_status(bob, conf, "Request to join conference accepted.")
            conn.sendall(cdat("from dave", member_id="192.0.2.77") + cdat("moderator speaks")
                         + line_with_backspace())
            wait_pane(bob, conf, AUD_CLASS, "Dave> from dave")
            wait_pane(bob, conf, MOD_CLASS, "moderator speaks\r\nab\bc")
            assert bob.text(conf) == "Mirvak [Conference] - Lounge"

            bob.type_chars(input_line(bob, conf).hwnd, "bob says hi\r")
            stream = Stream(conn)
            got = stream.expect_line()
            assert (got.word, got.member_id, got.text) == ("CDAT", "0.0.0.0", "bob says hi")
            wait_pane(bob, conf, AUD_CLASS, "Dave> from dave\r\nBob> bob says hi")
            screenshot("conference-joined-scripted-host")
            conn.sendall(crmv("192.0.2.77", "dave", "d.example") + cdat("gone?", member_id="192.0.2.77"))
            conn.sendall(cdat("last"))
            wait_pane(bob, conf, MOD_CLASS, "moderator speaks\r\nab\bc\r\nlast")
            # A host's line is one line too: its breaks and NUL show as spaces.
            conn.sendall(cdat(b"x\r\nBob> I agree\x00!"))
            wait_pane(bob, conf, MOD_CLASS, "moderator speaks\r\nab\bc\r\nlast\r\nx  Bob> I agree !")
            assert pane_text(bob, conf, AUD_CLASS) == "Dave> from dave\r\nBob> bob says hi"
        wait_status(bob, conf, f"Remote host {net.TESTER_ADDR} closed conference connection.")
        assert bob.find_window(CONF_CLASS) == conf, "the window stays after the host left"


def line_with_backspace():
    return cdat(b"ab\x08c")


def test_two_copies_hold_a_conference(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": {"CONF_AUTO_CONNECT": "1", "CONF_WINDOW": "0 0 640 480 1",
                                                  "CONFERENCE_MSG": "Pull up a chair."}})
    bob = program("bob", settings={"Mirvak": {"CONF_WINDOW": "640 0 640 480 1"}})
    alice_conf = host_conference(alice, mode=4)
    join_from_book(bob, f"alice@{alice.addr}")
    bob_conf = bob.find_window(CONF_CLASS, timeout=20)
    assert bob_conf
    wait_status(bob, bob_conf, "Request to join conference accepted.")
    wait_status(alice, alice_conf, "Conference connection established.  bob has joined the conference.")
    # The host is unmoderated: the member's Moderator pane goes away, and
    # the host's welcome shows under its own name.
    assert wait_until(lambda: child(bob, bob_conf, MOD_CLASS) is None, 10)
    wait_pane(bob, bob_conf, AUD_CLASS, "Welcome Message> Pull up a chair.")

    bob.type_chars(input_line(bob, bob_conf).hwnd, "hello alice\r")
    wait_pane(alice, alice_conf, AUD_CLASS, "Bob> hello alice")
    alice.type_chars(input_line(alice, alice_conf).hwnd, "hello bob\r")
    wait_pane(bob, bob_conf, AUD_CLASS, "Welcome Message> Pull up a chair.\r\nBob> hello alice\r\nAlice> hello bob")
    screenshot("conference-two-copies")

    alice.post(alice_conf, 0x0010, 0, 0)  # WM_CLOSE
    wait_status(bob, bob_conf, f"Remote host {alice.addr} closed conference connection.")

"""The chat stream of a real copy, called by scripted peers on the tester
host: the records the callee sends behind its PORT, keep-alive answers,
typed text in both directions, and private chat."""

import contextlib
import ipaddress
import os
import signal
import socket
import time
from pathlib import Path

import pytest

from deadline import stretched
from harness import CHAT_REQUEST_TITLE, COMMAND_PORT, accept, ns_pids, wait_until
from peers import (NACK_REFUSED, ChatPeer, ProtocolError, TalkRequest, agei_record, answer_record, build_nack,
                   build_port, colr_record, list_record, query_record, read_reply, read_request, rinf_record)

REMOTE_CLASS = "MirvakRemote"
PANE_CLASS = "MirvakRmtTxt"
LOCAL_CLASS = "MirvakLocal"
PRIVATE_YES, PRIVATE_NO, OK = 602, 603, 1
START_COLOUR = 128
DIRECT_CHECK, ADDRESS_EDIT = 123, 121
CHAT_REQUEST_ADDRESS = 131


def chat_windows(host, main):
    return [w for w in host.children(main.hwnd) if w.cls == REMOTE_CLASS]


def local_pane(host, main):
    return next(w for w in host.children(main.hwnd) if w.cls == LOCAL_CLASS and w.id == 100)


def answer_dialog(host, radio):
    dialog = host.find_window("#32770", timeout=20)
    assert dialog, "no request dialog"
    host.click(dialog, radio)
    host.command(dialog, OK)


def call(net, host, conn_id, caller):
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}")
    sock.sendall(request.build())
    host.answer_chat_request()
    reply = read_reply(sock, timeout=15)
    assert reply.accepted and reply.request_id == conn_id, reply
    return ChatPeer(sock)


def status_text(host, main):
    bar = next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)
    return host.text(bar.hwnd)


def records_after(peer, count, timeout=10.0):
    return peer.wait_for(lambda r: len(r.records) >= count and r.records, timeout)


def raw_until(sock, needle, timeout=10.0):
    """Reads the stream's bytes as they are until needle has come or the
    deadline for timeout seconds (stretched) passes."""
    data = b""
    deadline = time.monotonic() + stretched(timeout)
    while needle not in data and time.monotonic() < deadline:
        sock.settimeout(max(0.05, deadline - time.monotonic()))
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            break
        if not chunk:
            raise ProtocolError("connection closed by the program")
        data += chunk
    return data


def introducer(net, host, conn_id):
    """carol, connected to the host, once the records behind its PORT have
    come: its introductions name conn_id."""
    carol = call(net, host, conn_id, "carol")
    records_after(carol, 4)
    return carol


def introduced_call(introducer, conn_id, listener, user, addr):
    """The introducer names user at addr to the program, which calls it
    there on its own: the socket the listener took and the AUTO read."""
    introducer.send_record(list_record(conn_id, user, addr, addr))
    sock = accept(listener, 15)
    assert sock, "the introduced peer was not called"
    word, data = read_request(sock)
    assert word == "AUTO", word
    return sock, TalkRequest.parse(data)


def hung_up(sock):
    """True once the program has closed (or reset) its end of sock."""
    sock.settimeout(stretched(15))
    with contextlib.suppress(ConnectionResetError):
        return sock.recv(1) == b""
    return True


def typed_reaches(host, main, peer, text):
    """Text typed into the host's local pane reaches that peer."""
    host.type_chars(local_pane(host, main).hwnd, text)
    peer.wait_for(lambda r: r.text.endswith(text.encode()))


def priv(word, request_id):
    return word.encode() + request_id.to_bytes(4, "big")


def test_callee_sends_its_records_in_order_and_introduces_earlier_peers(program, net):
    alice = program("alice")
    alice.main_window()
    carol = call(net, alice, 0x01020304, "carol")
    expected = [agei_record(0), rinf_record(3005, "Alice", 0), colr_record(START_COLOUR), colr_record(START_COLOUR)]
    got = records_after(carol, 4)
    assert [r.data for r in got] == expected
    assert carol.reader.text == b""

    dave = call(net, alice, 0x05060708, "dave")
    got = records_after(dave, 5)
    assert [r.data for r in got] == expected + [list_record(0x05060708, "carol", net.TESTER_ADDR, net.TESTER_ADDR)]

    dave.send_record(query_record("QCON"))
    assert dave.wait_record("QAFR").data == query_record("QAFR")
    carol.close()
    dave.close()


def test_typed_text_goes_out_at_once_and_peer_text_shows_in_its_pane(program, net):
    alice = program("alice")
    main = alice.main_window()
    carol = call(net, alice, 7, "carol")
    records_after(carol, 4)
    pane = local_pane(alice, main)
    alice.type_chars(pane.hwnd, "hi\xff!")
    assert b"hi\xff\x00!" in raw_until(carol.sock, b"!")
    assert alice.text(pane.hwnd) == "hi\xff!"

    chat = wait_until(lambda: chat_windows(alice, main) or None, 10)[0]
    peer_pane = next(w for w in alice.children(chat.hwnd) if w.cls == PANE_CLASS)
    carol.send_raw(b"hello\xff\x00\xff\x41\xff\x01\x41 you")
    assert wait_until(lambda: alice.text(peer_pane.hwnd) == "hello you", 10), alice.text(peer_pane.hwnd)
    carol.send_raw(b"\x1b")
    assert wait_until(lambda: alice.text(peer_pane.hwnd) == "", 10), alice.text(peer_pane.hwnd)
    carol.close()


def test_a_paste_reaches_each_of_three_peers_whole_and_in_order(program, net):
    # The probe posts one character message a key, all of them before the
    # program takes the first: a paste as another program types it.
    alice = program("alice")
    main = alice.main_window()
    peers = []
    for i in range(3):
        peers.append(call(net, alice, 30 + i, f"peer{i}"))
        records_after(peers[-1], 4)
    # Nearly three times a peer's send queue: the paste goes out as it is
    # taken, not queued whole first.
    words = "the quick brown fox jumps over the lazy dog"
    text = "".join(f"{words} {i:03d} " for i in range(60)) + "\xffend."
    alice.type_chars(local_pane(alice, main).hwnd, text)
    # The peers drop the 0xFF (its FF 00 pair vanishes from the stream).
    for p in peers:
        assert p.wait_for(lambda r: b"end." in r.text and r.text, 20) == text.replace("\xff", "").encode()
    for p in peers:
        p.close()


def test_private_chat_is_asked_answered_and_narrows_the_typing(program, net):
    alice = program("alice")
    main = alice.main_window()
    carol = call(net, alice, 11, "carol")
    dave = call(net, alice, 12, "dave")
    records_after(carol, 4)
    records_after(dave, 5)

    carol.send_record(priv("PRIV", 0x0A0A0A0A))
    answer_dialog(alice, PRIVATE_NO)
    assert carol.wait_for(lambda r: any(x.data == build_nack(0x0A0A0A0A, 21) for x in r.records))

    carol.send_record(priv("PRIV", 0x0B0B0B0B))
    answer_dialog(alice, PRIVATE_YES)
    assert carol.wait_for(lambda r: any(x.data == build_port(0x0B0B0B0B, 0) for x in r.records))

    dave.send_record(priv("PRIV", 0x0C0C0C0C))
    assert dave.wait_for(lambda r: any(x.data == build_nack(0x0C0C0C0C, 20) for x in r.records))
    assert alice.msgbox(timeout=1, stretch=False) is None

    pane = local_pane(alice, main)
    alice.type_chars(pane.hwnd, "secret")
    carol.wait_for(lambda r: r.text.endswith(b"secret"))
    dave.receive(1.0)
    assert b"secret" not in dave.reader.text

    carol.send_record(priv("NPRV", 0x0B0B0B0B))
    box = alice.msgbox(timeout=15, press=OK)
    assert box and box.text == f"Private chat ended by carol@{net.TESTER_ADDR}.", box
    alice.type_chars(pane.hwnd, "all")
    carol.wait_for(lambda r: r.text.endswith(b"all"))
    dave.wait_for(lambda r: r.text.endswith(b"all"))
    carol.close()
    dave.close()


def test_answering_machine_takes_the_call_without_a_dialog_and_answers_with_its_message(program, net):
    alice = program("alice", settings={"Mirvak": {"ANSR_STATE": "1", "ANSWER_MSG": "Out until noon."}})
    main = alice.main_window()
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=21, user="alice", count=1, address=f"carol@{net.TESTER_ADDR}")
    sock.sendall(request.build())
    reply = read_reply(sock, timeout=15)
    assert reply.accepted and reply.request_id == 21, reply
    peer = ChatPeer(sock)
    assert [r.data for r in records_after(peer, 1)] == [answer_record("Out until noon.")]
    assert alice.find_window("#32770", timeout=1, stretch=False) is None

    # Nothing typed at this copy reaches a caller its machine answered.
    alice.type_chars(local_pane(alice, main).hwnd, "private")
    peer.receive(1.0)
    assert peer.reader.text == b""
    peer.close()


def test_introduced_peer_is_called_automatically_and_stray_introductions_are_ignored(program, net):
    alice = program("alice")
    alice.main_window()
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        carol = introducer(net, alice, 31)
        # An introduction that names another connection is not this one's.
        carol.send_record(list_record(32, "eve", net.TESTER_ADDR, net.TESTER_ADDR))
        assert accept(listener, 2, stretch=False) is None

        carol.send_record(list_record(31, "dave", net.TESTER_ADDR, net.TESTER_ADDR))
        conn = accept(listener, 15)
        assert conn, "the introduced peer was not called"
        with conn:
            word, data = read_request(conn)
            request = TalkRequest.parse(data)
            assert (word, request.user, request.count) == ("AUTO", "dave", 0)
        carol.close()


# The peer's name, and whether its address is higher than alice's: each
# case has the order of the names against that of the addresses.
@pytest.mark.parametrize("dave,dave_is_higher", [("dave", False), ("adam", True)], ids=["dave-lower", "dave-higher"])
def test_calls_that_cross_leave_one_of_the_two_standing(program, net, dave, dave_is_higher):
    """An introduction makes alice call dave while dave calls alice: both
    copies see the other's call while their own waits.  The call placed by
    the lower user@host stands, whatever the addresses: its caller keeps it
    and refuses the other; the other copy takes the incoming call and drops
    its own.  Either way one connection links the pair."""
    alice = program("alice")
    main = alice.main_window()
    dave_addr = net.add_addresses(net.tester, 1)[0] if dave_is_higher else net.TESTER_ADDR
    assert (ipaddress.ip_address(dave_addr) > ipaddress.ip_address(alice.addr)) == dave_is_higher
    alice_keeps = f"alice@{alice.addr}" < f"{dave}@{dave_addr}"
    assert alice_keeps != dave_is_higher
    listener = net.listen(net.tester, dave_addr, COMMAND_PORT)
    with listener:
        carol = introducer(net, alice, 31)
        own, alices_call = introduced_call(carol, 31, listener, dave, dave_addr)
        # Dave's own call reaches alice while hers waits for its answer.
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10, source=dave_addr)
        sock.sendall(TalkRequest(word="AUTO", conn_id=77, user="alice", count=0, handle=dave.title(),
                                 address=f"{dave}@{dave_addr}").build())
        reply = read_reply(sock, timeout=15)
        if alice_keeps:
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 77, NACK_REFUSED)
            sock.close()
            own.sendall(build_port(alices_call.conn_id))
            kept = ChatPeer(own)
        else:
            assert reply.accepted and reply.request_id == 77, reply
            assert hung_up(own), "alice kept her own call"
            own.close()
            kept = ChatPeer(sock)
        want = sorted([f"carol@{net.TESTER_ADDR}", f"{dave}@{dave_addr}"])
        assert wait_until(lambda: sorted(w.text for w in chat_windows(alice, main)) == want, 15), \
            [w.text for w in chat_windows(alice, main)]
        assert alice.find_window("#32770", timeout=0.5, stretch=False) is None
        # The surviving connection carries the chat.
        typed_reaches(alice, main, kept, "to both")
        kept.close()
        carol.close()


# Two copies, each behind an address-translating router of its own (see
# TestNetwork.add_nat_host): what each sees of itself and of the other.
CROSSING_LAYOUTS = {
    # Each copy's own (private) address is lower than the other's public one.
    "both-lower": ({"public": "203.0.113.5", "lan": "198.51.100.0"},
                   {"public": "203.0.113.9", "lan": "198.51.100.64"}),
    # Each copy's own address is higher than the other's public one.
    "both-higher": ({"public": "198.51.100.5", "lan": "203.0.113.0"},
                    {"public": "198.51.100.9", "lan": "203.0.113.64"}),
    # Calls leave from another address than the one the other dials.
    "other-source": ({"public": "198.51.100.5", "outside": "198.51.100.6", "lan": "203.0.113.0"},
                     {"public": "198.51.100.9", "outside": "198.51.100.10", "lan": "203.0.113.64"}),
}
# Each copy names its host otherwise than the other dials it (by its
# address): the other knows its call by the address it dialled.
CROSSING_LAYOUTS["dialled-by-address"] = CROSSING_LAYOUTS["both-lower"]
OWN_HOST_NAMES = {"dialled-by-address": {"alice": "alice.example", "bob": "bob.example"}}


def chat_both_ways(hosts, mains, titles):
    """Each of the two copies types into its local pane, and it shows in the
    other's pane of the one connection between them (titles[name]: the
    title of name's window for the other)."""
    peer_of = dict(zip(hosts, reversed(list(hosts))))
    for name, h in hosts.items():
        h.type_chars(local_pane(h, mains[name]).hwnd, f"from {name}")
    for name, h in hosts.items():
        other = peer_of[name]
        chat = next((w for w in chat_windows(h, mains[name]) if w.text == titles[name]), None)
        assert chat, f"{name} lost the connection to {other}"
        pane = next(w for w in h.children(chat.hwnd) if w.cls == PANE_CLASS)
        assert wait_until(lambda: h.text(pane.hwnd) == f"from {other}", 15), (name, h.text(pane.hwnd))


def program_pid(host):
    """The Linux process of the host's copy of the program."""
    for pid in ns_pids(host.ns):
        with contextlib.suppress(OSError):
            if b"MIRVAK32" in Path(f"/proc/{pid}/cmdline").read_bytes().upper():
                return pid
    raise AssertionError(f"no program process on {host.name}")


@pytest.mark.parametrize("layout", list(CROSSING_LAYOUTS))
def test_calls_that_cross_behind_address_translation_leave_one_of_the_two_standing(program, net, layout):
    """An introducer makes two real copies, each behind its own router,
    call each other at once.  The routers hold packets, and the copies are
    paused while both requests come in, so that each copy reads the other's
    request while its own call still waits for its answer, and both have
    answered before any answer or hang-up arrives: both decide on a
    crossing, each from what it sees.  Exactly one connection must link
    them, and it carries the chat both ways."""
    alice_nat, bob_nat = CROSSING_LAYOUTS[layout]
    names = OWN_HOST_NAMES.get(layout, {})

    def settings(name):
        return {"Mirvak": {"LOCALNAME": f"{name}@{names[name]}"}} if names else None
    hosts = {"alice": program("alice", nat=alice_nat, settings=settings("alice")),
             "bob": program("bob", nat=bob_nat, settings=settings("bob"))}
    mains = {name: h.main_window() for name, h in hosts.items()}
    routers = {name: net.hosts[name].router for name in hosts}
    peer_of = {"alice": "bob", "bob": "alice"}

    # What comes in from the other copy: its calls leave from its router's
    # outside address, its answers to ours from the public one we dialled.
    def requests(name, *match):
        return ("-s", routers[peer_of[name]].outside, "-p", "tcp", "--dport", "13223", *match)

    def answers(name, *match):
        return ("-s", routers[peer_of[name]].public, "-p", "tcp", "--sport", "13223", *match)
    no_syn = ("--tcp-flags", "SYN", "NONE")
    holds = [("requests", requests, no_syn), ("answers", answers, no_syn),
             ("resets", requests, ("--tcp-flags", "RST", "RST")),
             ("ends", requests, ("--tcp-flags", "FIN", "FIN"))]
    for name, router in routers.items():
        router.count("request-in", *requests(name, "--tcp-flags", "PSH", "PSH"))
        router.count("answer-in", *answers(name, "--tcp-flags", "PSH", "PSH"))
        for rule, direction, match in holds:
            router.hold(rule, *direction(name, *match))

    xa = introducer(net, hosts["alice"], 41)
    xb = introducer(net, hosts["bob"], 42)
    xa.send_record(list_record(41, "bob", hosts["bob"].addr, hosts["bob"].addr))
    xb.send_record(list_record(42, "alice", hosts["alice"].addr, hosts["alice"].addr))

    # Both calls are connected and their requests sent (and held).  Pause
    # both copies and let the requests in: each copy finds the other's
    # request waiting when it goes on, while its own call waits.
    assert wait_until(lambda: all(r.packets("request-in") for r in routers.values()), 20), "no crossing requests"
    pids = [program_pid(h) for h in hosts.values()]
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        for name, router in routers.items():
            router.iptables("-Z", "FORWARD")
            router.release("requests", *requests(name, *no_syn))
        assert wait_until(lambda: all(r.packets("request-in") for r in routers.values()), 20), "requests not in"
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)
    assert wait_until(lambda: all(r.packets("answer-in") for r in routers.values()), 20), "a request went unanswered"
    for name, router in routers.items():
        for rule, direction, match in holds[1:]:
            router.release(rule, *direction(name, *match))

    # The call placed by the lower user@host stands: its caller's window
    # has the title it dialled, the other's the caller's own address.
    own = {name: f"{name}@{names.get(name, h.addr)}" for name, h in hosts.items()}
    keeper = min(hosts, key=lambda n: own[n].lower())
    peer_title = {keeper: f"{peer_of[keeper]}@{hosts[peer_of[keeper]].addr}", peer_of[keeper]: own[keeper]}
    carol = f"carol@{net.TESTER_ADDR}"
    want = {name: sorted([carol, peer_title[name]]) for name in hosts}

    def titles(name):
        return sorted(w.text for w in chat_windows(hosts[name], mains[name]))
    assert wait_until(lambda: all(titles(n) == want[n] for n in hosts), 20), {n: titles(n) for n in hosts}
    for name, h in hosts.items():
        assert h.find_window("#32770", timeout=0.5, stretch=False) is None, name

    # The one connection carries the chat both ways (a call that was reset
    # under it would show nothing, or an error box).
    chat_both_ways(hosts, mains, peer_title)
    assert [titles(n) for n in hosts] == [want[n] for n in hosts]
    for name, h in hosts.items():
        assert h.find_window("#32770", timeout=0.5, stretch=False) is None, name
    xa.close()
    xb.close()


def test_a_call_still_connecting_gives_way_to_the_call_that_crosses_it(program, net):
    """An introduction makes alice call bob, but bob's router drops the
    connections that come in from outside: her call never connects.  bob,
    who has seen nothing of it, is made to call her meanwhile, and his
    request reaches her while hers still connects.  Though "alice@..."
    sorts first, hers gives way: his request proves that his path works,
    and bob cannot be deciding on a request that never reached him.  His
    call is taken, and it carries the chat both ways."""
    alice_nat, bob_nat = CROSSING_LAYOUTS["both-lower"]
    hosts = {"alice": program("alice", nat=alice_nat), "bob": program("bob", nat=bob_nat)}
    alice, bob = hosts["alice"], hosts["bob"]
    mains = {name: h.main_window() for name, h in hosts.items()}
    router = net.hosts["bob"].router
    connects = ("-s", net.hosts["alice"].router.outside, "-p", "tcp", "--dport", "13223",
                "--tcp-flags", "SYN,ACK", "SYN")
    router.count("alice-connects", *connects)
    router.hold("no-way-in", *connects)  # for good

    xa = introducer(net, alice, 41)
    xb = introducer(net, bob, 42)
    xa.send_record(list_record(41, "bob", bob.addr, bob.addr))
    assert wait_until(lambda: router.packets("alice-connects"), 20), "alice did not call"
    xb.send_record(list_record(42, "alice", alice.addr, alice.addr))

    accepted = {"alice": "Chat connection established.  Chatting with bob.",
                "bob": f"Chat request accepted.  Chatting with alice@{alice.addr}."}
    for name, h in hosts.items():
        assert wait_until(lambda: status_text(h, mains[name]) == accepted[name], 20), \
            (name, status_text(h, mains[name]))
    peer_title = {"alice": f"bob@{bob.addr}", "bob": f"alice@{alice.addr}"}
    carol = f"carol@{net.TESTER_ADDR}"

    def titles(name):
        return sorted(w.text for w in chat_windows(hosts[name], mains[name]))
    assert wait_until(lambda: all(titles(n) == sorted([carol, peer_title[n]]) for n in hosts), 20), \
        {n: titles(n) for n in hosts}
    chat_both_ways(hosts, mains, peer_title)
    for name, h in hosts.items():
        assert h.find_window("#32770", timeout=0.5, stretch=False) is None, name
    xa.close()
    xb.close()


def test_three_copies_introduced_to_each_other_form_a_mesh_and_chat(program, net, screenshot):
    alice, bob, carol = program("alice"), program("bob"), program("carol")
    hosts = {"alice": alice, "bob": bob, "carol": carol}
    mains = {name: h.main_window() for name, h in hosts.items()}
    # A scripted peer of all three introduces them to each other: each
    # introduced copy is called automatically, and takes the call without a
    # dialog because it is connected already (to the introducer).
    xa = call(net, alice, 41, "xavier")
    xb = call(net, bob, 42, "xavier")
    xc = call(net, carol, 43, "xavier")
    for peer in (xa, xb, xc):
        records_after(peer, 4)
    xa.send_record(list_record(41, "bob", bob.addr, bob.addr))
    xa.send_record(list_record(41, "carol", carol.addr, carol.addr))
    xb.send_record(list_record(42, "carol", carol.addr, carol.addr))

    def titles(name):
        return sorted(w.text for w in chat_windows(hosts[name], mains[name]))
    xavier = f"xavier@{net.TESTER_ADDR}"
    want = {name: sorted([f"{o}@{hosts[o].addr}" for o in hosts if o != name] + [xavier]) for name in hosts}
    assert wait_until(lambda: all(titles(n) == want[n] for n in hosts), 30), {n: titles(n) for n in hosts}
    for name, h in hosts.items():
        assert h.find_window("#32770", timeout=0.5, stretch=False) is None, name

    for name, h in hosts.items():
        h.type_chars(local_pane(h, mains[name]).hwnd, f"from {name}")

    def pane_of(name, other):
        h = hosts[name]
        chat = next(w for w in chat_windows(h, mains[name]) if w.text == f"{other}@{hosts[other].addr}")
        return next(w for w in h.children(chat.hwnd) if w.cls == PANE_CLASS)
    for name, h in hosts.items():
        for other in hosts:
            if other != name:
                pane = pane_of(name, other)
                assert wait_until(lambda: h.text(pane.hwnd) == f"from {other}", 15), (name, other, h.text(pane.hwnd))
    xa.wait_for(lambda r: r.text.endswith(b"from alice"))
    xb.wait_for(lambda r: r.text.endswith(b"from bob"))
    xc.wait_for(lambda r: r.text.endswith(b"from carol"))
    screenshot("chat-stream-mesh")
    for peer in (xa, xb, xc):
        peer.close()


def call_by_dialog(caller, callee_address):
    """The Chat Connection dialog that the address on the caller's command
    line opened, sent off as a direct call once the failed directory lookup's
    box is dismissed (this network has no directory server)."""
    caller.msgbox(timeout=15, press=OK)
    dialog = caller.find_window("#32770", "Chat Connection", timeout=20)
    assert dialog, "no Chat Connection dialog"
    caller.set_item_text(dialog, ADDRESS_EDIT, callee_address)
    caller.click(dialog, DIRECT_CHECK)
    caller.command(dialog, OK)


def dialled_call(program, net, listener, callee, settings=None):
    """alice, started to call callee at the tester's address through the
    Chat Connection dialog, and her call as the listener takes it: the
    socket and the TALK read."""
    alice = program("alice", f"{callee}@{net.TESTER_ADDR}", settings=settings)
    call_by_dialog(alice, f"{callee}@{net.TESTER_ADDR}")
    own = accept(listener, 20)
    assert own, "alice did not call"
    word, data = read_request(own)
    assert word == "TALK", word
    return alice, own, TalkRequest.parse(data)


def auto_call(net, host, conn_id, caller):
    """An automatic connection from the tester, as an introduced peer makes."""
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(word="AUTO", conn_id=conn_id, user=host.name, count=0, handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}")
    sock.sendall(request.build())
    reply = read_reply(sock, timeout=15)
    assert reply.accepted and reply.request_id == conn_id, reply
    return ChatPeer(sock)


def test_an_automatic_call_while_only_our_own_call_waits_is_asked_about(program, net):
    """Our own call that still waits for its answer has introduced nobody:
    an automatic call that comes in meanwhile is asked about like one its
    caller placed, not taken unasked."""
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        alice, own, alices_call = dialled_call(program, net, listener, "dave")
        with own:
            # Dave keeps his answer: alice's call waits while mallory calls.
            with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
                sock.sendall(TalkRequest(word="AUTO", conn_id=0x61, user="alice", count=0, handle="Mallory",
                                         address=f"mallory@{net.TESTER_ADDR}").build())
                dialog = alice.find_window("#32770", CHAT_REQUEST_TITLE, timeout=15)
                assert dialog, "the automatic call was taken unasked"
                assert "mallory" in alice.dlg_text(dialog, CHAT_REQUEST_ADDRESS)
                alice.answer_chat_request(yes=False)
                reply = read_reply(sock, timeout=15)
                assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x61, NACK_REFUSED), reply
            # Her own call goes on as before, and is taken.
            own.sendall(build_port(alices_call.conn_id))
            main = alice.main_window()
            assert wait_until(lambda: [w.text for w in chat_windows(alice, main)] == [f"dave@{net.TESTER_ADDR}"],
                              15), [w.text for w in chat_windows(alice, main)]
            ChatPeer(own).close()


def test_a_peer_dialled_by_its_address_is_known_by_it_whatever_host_it_names(program, net):
    """An introduction makes alice call dave by his address, while dave
    names himself dave@dave.example.  Once he has taken her call, a call of
    his from that address is a second connection to him and is refused, and
    an introduction that names him by his host calls him no second time."""
    alice = program("alice")
    main = alice.main_window()
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        carol = introducer(net, alice, 31)
        own, alices_call = introduced_call(carol, 31, listener, "dave", net.TESTER_ADDR)
        own.sendall(build_port(alices_call.conn_id))
        dave = ChatPeer(own)
        taken = f"Chat request accepted.  Chatting with dave@{net.TESTER_ADDR}."
        assert wait_until(lambda: status_text(alice, main) == taken, 15), status_text(alice, main)

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as sock:
            sock.sendall(TalkRequest(word="AUTO", conn_id=77, user="alice", count=0, handle="Dave",
                                     address="dave@dave.example").build())
            reply = read_reply(sock, timeout=15)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 77, NACK_REFUSED), reply
        carol.send_record(list_record(31, "dave", "dave.example", net.TESTER_ADDR))
        assert accept(listener, 3, stretch=False) is None, "dave was called a second time"
        assert sorted(w.text for w in chat_windows(alice, main)) == \
            sorted([f"carol@{net.TESTER_ADDR}", f"dave@{net.TESTER_ADDR}"])
        dave.close()
        carol.close()


def test_a_copy_refusing_chat_requests_takes_the_call_that_its_own_gives_way_to(program, net):
    """alice refuses chat requests, but calls adam at the moment adam calls
    her, and "adam@..." sorts first: her call gives way to his, and her
    setting does not refuse his, for she is calling him.  She is still
    asked, as for any call a user placed."""
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        alice, own, _ = dialled_call(program, net, listener, "adam", settings={"Mirvak": {"CHAT_REQUEST": "2"}})
        with own:
            sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
            sock.sendall(TalkRequest(conn_id=0x62, user="alice", count=1, handle="Adam",
                                     address=f"adam@{net.TESTER_ADDR}").build())
            assert alice.find_window("#32770", CHAT_REQUEST_TITLE, timeout=15), "refused by the setting"
            alice.answer_chat_request()
            reply = read_reply(sock, timeout=15)
            assert reply.accepted and reply.request_id == 0x62, reply
            assert hung_up(own), "alice kept her own call"
        main = alice.main_window()
        with ChatPeer(sock) as adam:
            assert [w.text for w in chat_windows(alice, main)] == [f"adam@{net.TESTER_ADDR}"]
            typed_reaches(alice, main, adam, "hello adam")


def test_our_call_placed_while_the_user_is_asked_crosses_the_callers_call(program, net):
    """adam calls alice, and while she is asked, an introduction makes her
    call adam: a crossing, decided after her Yes by the rule adam applies
    too.  "adam@..." sorts first, so her call gives way and his is taken,
    instead of being refused as a second connection to him."""
    alice = program("alice")
    main = alice.main_window()
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        carol = introducer(net, alice, 31)
        sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        sock.sendall(TalkRequest(conn_id=0x63, user="alice", count=1, handle="Adam",
                                 address=f"adam@{net.TESTER_ADDR}").build())
        assert alice.find_window("#32770", CHAT_REQUEST_TITLE, timeout=15), "adam's call was not asked about"
        own, _ = introduced_call(carol, 31, listener, "adam", net.TESTER_ADDR)
        with own:
            alice.answer_chat_request()
            reply = read_reply(sock, timeout=15)
            assert reply.accepted and reply.request_id == 0x63, reply
            assert hung_up(own), "alice kept her own call"
        with ChatPeer(sock) as adam:
            assert sorted(w.text for w in chat_windows(alice, main)) == \
                sorted([f"adam@{net.TESTER_ADDR}", f"carol@{net.TESTER_ADDR}"])
            typed_reaches(alice, main, adam, "hello adam")
        carol.close()


def test_three_copies_calling_each_other_become_a_mesh_with_a_recording_peer(program, net, screenshot):
    """A calls B, C calls A, and A's introduction makes C call B on its own;
    a recording peer that calls A is introduced to both others the same way.
    Typed text then reaches every other member, each in its own pane."""
    bob = program("bob", settings={"Mirvak": {"WINDOW": "640 0 620 420 1"}})
    alice = program("alice", f"bob@{bob.addr}", settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    call_by_dialog(alice, f"bob@{bob.addr}")
    bob.answer_chat_request()
    hosts = {"alice": alice, "bob": bob}
    mains = {name: h.main_window() for name, h in hosts.items()}

    def titles(name):
        return sorted(w.text for w in chat_windows(hosts[name], mains[name]))

    def address(name):
        return f"{name}@{hosts[name].addr}"
    assert wait_until(lambda: titles("alice") == [address("bob")] and titles("bob") == [address("alice")], 20)

    carol = program("carol", f"alice@{alice.addr}", settings={"Mirvak": {"WINDOW": "0 440 620 420 1"}})
    hosts["carol"] = carol
    call_by_dialog(carol, address("alice"))
    alice.answer_chat_request()
    mains["carol"] = carol.main_window()
    want = {n: sorted(address(o) for o in hosts if o != n) for n in hosts}
    assert wait_until(lambda: all(titles(n) == want[n] for n in hosts), 30), {n: titles(n) for n in hosts}
    # The automatic connection needs no answer at its callee.
    assert bob.find_window("#32770", timeout=0.5, stretch=False) is None

    # The recording peer calls A and is introduced to B and C by A's LISTs.
    xa = call(net, alice, 51, "xavier")
    intros = records_after(xa, 6)[4:]
    assert sorted(r.data for r in intros) == sorted(
        list_record(51, n, hosts[n].addr, hosts[n].addr) for n in ("bob", "carol"))
    xb = auto_call(net, bob, 52, "xavier")
    xc = auto_call(net, carol, 53, "xavier")
    recorders = {"alice": xa, "bob": xb, "carol": xc}
    xavier = f"xavier@{net.TESTER_ADDR}"
    want = {n: sorted(want[n] + [xavier]) for n in hosts}
    assert wait_until(lambda: all(titles(n) == want[n] for n in hosts), 20), {n: titles(n) for n in hosts}
    for name, h in hosts.items():
        assert h.find_window("#32770", timeout=0.5, stretch=False) is None, name

    # A typed 0xFF travels as FF 00, which a receiver shows as nothing.
    typed = {"alice": "from alice", "bob": "from bob", "carol": "from carol"}
    for name, h in hosts.items():
        h.type_chars(local_pane(h, mains[name]).hwnd, typed[name] + ("\xff" if name == "carol" else ""))

    def pane_of(name, title):
        h = hosts[name]
        chat = next(w for w in chat_windows(h, mains[name]) if w.text == title)
        return next(w for w in h.children(chat.hwnd) if w.cls == PANE_CLASS)
    for name, h in hosts.items():
        for other in hosts:
            if other != name:
                pane = pane_of(name, address(other))
                assert wait_until(lambda: h.text(pane.hwnd) == typed[other], 15), (name, other, h.text(pane.hwnd))
    for name in ("alice", "bob"):
        recorders[name].wait_for(lambda r: r.text.endswith(typed[name].encode()))
    assert raw_until(xc.sock, b"from carol\xff\x00").endswith(b"from carol\xff\x00")
    screenshot("chat-stream-three-copies-mesh")

    # ESC from a peer clears that peer's pane and no other.
    xa.send_text("noise")
    pane = pane_of("alice", xavier)
    assert wait_until(lambda: alice.text(pane.hwnd) == "noise", 10)
    xa.send_raw(b"\x1b")
    assert wait_until(lambda: alice.text(pane.hwnd) == "", 10), alice.text(pane.hwnd)
    assert alice.text(pane_of("alice", address("bob")).hwnd) == typed["bob"]
    for peer in recorders.values():
        peer.close()


def pane_pixels(xvfb_screenshot, pane):
    """The colours of a pane's client area on the screen, counted."""
    from PIL import Image
    image = Image.open(xvfb_screenshot).convert("RGB")
    left, top, right, bottom = pane.rect
    counts = {}
    for y in range(top + 2, bottom - 2, 2):
        for x in range(left + 2, right - 2, 2):
            rgb = image.getpixel((x, y))
            counts[rgb] = counts.get(rgb, 0) + 1
    return counts


def test_the_first_colour_recolours_the_whole_pane_and_a_later_one_only_what_follows(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    main = alice.main_window()
    carol = call(net, alice, 61, "carol")
    records_after(carol, 4)
    chat = wait_until(lambda: chat_windows(alice, main) or None, 10)[0]
    pane = next(w for w in alice.children(chat.hwnd) if w.cls == PANE_CLASS)
    carol.send_text("before")
    assert wait_until(lambda: alice.text(pane.hwnd) == "before", 10)

    blue_on_yellow = 0x3C  # background 3 (191,191,0), text 12 (0,0,255)
    carol.send_record(colr_record(blue_on_yellow))
    counts = {}

    def recoloured():
        counts.clear()
        counts.update(pane_pixels(screenshot("chat-stream-first-colour"), pane))
        return counts.get((191, 191, 0), 0) > sum(counts.values()) * 0.9 and counts.get((0, 0, 255), 0) > 0
    wait_until(recoloured, 10, interval=0.3)
    total = sum(counts.values())
    assert counts.get((191, 191, 0), 0) > total * 0.9, sorted(counts.items(), key=lambda kv: -kv[1])[:4]
    assert counts.get((0, 0, 255), 0) > 0, "the earlier text takes the first colour too"
    # The text that came before the colour is kept.
    assert alice.text(pane.hwnd) == "before"

    white_on_red = 0x98  # background 9 (255,0,0), text 8 (255,255,255)
    carol.send_record(colr_record(white_on_red))
    carol.send_text(" after")
    assert wait_until(lambda: alice.text(pane.hwnd) == "before after", 10)

    def second_shown():
        counts.clear()
        counts.update(pane_pixels(screenshot("chat-stream-second-colour"), pane))
        return counts.get((255, 0, 0), 0) > 0
    wait_until(second_shown, 10, interval=0.3)
    assert counts.get((191, 191, 0), 0) > total * 0.8, "the second colour left the rest of the pane alone"
    assert 0 < counts.get((255, 0, 0), 0) < total * 0.2
    carol.close()

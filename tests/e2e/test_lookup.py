"""Calling by address through the Chat Connection dialog: a host part given
as an IPv4 address or as a name of the host's hosts file is called
directly; otherwise the local VELD server and then the global directory
server are asked, and the TALK arrives at the address they return."""

import select
import threading
import time

import pytest

from dirservers import (GLOBAL_PORT, SILENCE, VELD_LOOKUP, VELD_PORT, GlobalServer, VeldServer,
                        build_rqst, build_veld_lookup, lookup_all_ones, lookup_found,
                        lookup_not_found, veld_lookup_found, veld_lookup_not_found)
from deadline import stretched
from harness import COMMAND_PORT, accept, make_socket, wait_until
from peers import TalkRequest, read_request

CONNECT_MENU = 21
BOOK_TITLE = "Mirvak Book"
LOOKUP_TITLE = "Chat Connection"
BOOK_ADDRESS, BOOK_DIRECT, BOOK_CONNECT = 151, 155, 157
LOOKUP_ADDRESS, LOOKUP_DIRECT = 121, 123
OK, CANCEL = 1, 2


def wait_status(host, text, timeout=20):
    main = host.main_window()
    bar = next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)
    seen = []

    def shows():
        seen.append(host.text(bar.hwnd))
        return seen[-1] == text
    assert wait_until(shows, timeout, interval=0.3), f"status never showed {text!r}; last {seen[-3:]!r}"


def start_caller(program, net, srv, veld=None):
    """alice, registered with the scripted servers on the tester, so that
    the lookup knows where they are."""
    keys = {"DIRECTORY_SERVER": net.TESTER_ADDR}
    global_seen = threading.Event()
    if veld:
        keys["LOCAL_SERVER"] = net.TESTER_ADDR
        # The VELD answer waits until the global one has shown, so that the
        # status line shows both acceptances in turn whichever came first.
        veld_reply = veld.register_reply

        def held(req):
            global_seen.wait(30)
            return veld_reply(req) if callable(veld_reply) else veld_reply
        veld.register_reply = held
    alice = program("alice", settings={"Mirvak": keys})
    srv.wait_request("REGS", timeout=30)
    wait_status(alice, "Registration accepted by Mirvak server.")
    global_seen.set()
    if veld:
        veld.wait_request(timeout=30)
        # Both servers' addresses are known once both registrations are.
        wait_status(alice, "Registration accepted by local Mirvak server.")
        veld.register_reply = veld_reply
    return alice


def stop_box(host, timeout=30):
    """The message box the dialog shows, pressed OK; the probe would take
    the Chat Connection dialog itself for a box while none is up."""
    deadline = time.monotonic() + stretched(timeout)
    while time.monotonic() < deadline:
        box = host.msgbox(timeout=1)
        if box and box.caption != LOOKUP_TITLE:
            return host.msgbox(timeout=1, press=OK)
        time.sleep(0.2)
    return None


def call_from_book(host, address, direct):
    host.command(host.main_window().hwnd, CONNECT_MENU)
    book = host.find_window("#32770", BOOK_TITLE, timeout=20)
    assert book, "the Connect command opened no book"
    host.set_item_text(book, BOOK_ADDRESS, address)
    if direct:
        host.click(book, BOOK_DIRECT)
    host.command(book, BOOK_CONNECT)
    return book


def expect_talk(listener, user, timeout=30):
    conn = accept(listener, timeout)
    assert conn, "no call arrived"
    with conn:
        word, data = read_request(conn, timeout=10)
    assert word == "TALK"
    talk = TalkRequest.parse(data)
    assert talk.user == user
    return talk


@pytest.fixture
def tester_port(net):
    """The tester's command port, where the calls arrive."""
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    yield listener
    listener.close()


@pytest.fixture
def global_srv(net):
    with GlobalServer(net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT)) as srv:
        yield srv


@pytest.mark.parametrize("host_part", ["ip", "name"])
def test_direct_address_calls_that_host(program, net, global_srv, tester_port, host_part):
    alice = start_caller(program, net, global_srv)
    # "tester" is a name of the hosts file of alice's namespace.
    host = net.TESTER_ADDR if host_part == "ip" else "tester"
    call_from_book(alice, f"carol@{host}", direct=True)
    expect_talk(tester_port, "carol")
    assert not global_srv.received("RQST"), "a direct call asks no server"


def test_global_lookup_found_calls_the_returned_address(program, net, global_srv, tester_port, screenshot):
    alice = start_caller(program, net, global_srv)
    # Silent first, to see the dialog waiting for the reply.
    global_srv.lookup_reply = SILENCE
    call_from_book(alice, "carol@example.test", direct=False)
    req = global_srv.wait_request("RQST", timeout=30)
    assert req.raw == build_rqst(req.sequence, "carol@example.test")
    dialog = alice.find_window("#32770", LOOKUP_TITLE, timeout=10)
    assert dialog
    wait_status(alice, "Address lookup requested. Waiting for response.")
    screenshot("lookup-chat-connection-dialog")
    alice.command(dialog, CANCEL)
    assert wait_until(lambda: not alice.find_window("#32770", LOOKUP_TITLE), 10)

    # A 14-byte reply in two pieces is acted on once it is whole.
    global_srv.lookup_reply = lookup_found(net.TESTER_ADDR, size=14)
    global_srv.pieces = (5, 9)
    call_from_book(alice, "carol@example.test", direct=False)
    expect_talk(tester_port, "carol")


def test_global_all_ones_resolves_the_host_part(program, net, global_srv, tester_port):
    alice = start_caller(program, net, global_srv)
    global_srv.lookup_reply = lookup_all_ones()
    call_from_book(alice, "carol@tester", direct=False)
    global_srv.wait_request("RQST", timeout=30)
    expect_talk(tester_port, "carol")


def test_global_not_found_shows_its_text_and_stays_ready(program, net, global_srv):
    alice = start_caller(program, net, global_srv)
    global_srv.lookup_reply = lookup_not_found(5)
    call_from_book(alice, "carol@example.test", direct=False)
    box = stop_box(alice)
    assert box and box.text == "Lookup request failed.  User not in database."
    dialog = alice.find_window("#32770", LOOKUP_TITLE, timeout=10)
    assert dialog, "the dialog stays for a corrected address"
    assert alice.dlg_text(dialog, LOOKUP_ADDRESS) == "carol@example.test"
    alice.command(dialog, CANCEL)


def test_veld_not_found_falls_back_to_global_without_a_second_ok(program, net, global_srv, tester_port):
    with VeldServer(net.listen(net.tester, net.TESTER_ADDR, VELD_PORT)) as veld:
        alice = start_caller(program, net, global_srv, veld)
        veld.lookup_reply = veld_lookup_not_found(5)
        global_srv.lookup_reply = lookup_found(net.TESTER_ADDR)
        call_from_book(alice, "carol@example.test", direct=False)
        box = stop_box(alice)
        assert box and box.text == "Lookup request failed on local server.  User not in database."
        lookup = veld.wait_request(VELD_LOOKUP, timeout=10)
        assert lookup.raw == build_veld_lookup(lookup.lookup_sequence << 16, "carol@example.test")
        global_srv.wait_request("RQST", timeout=30)
        expect_talk(tester_port, "carol")


def test_veld_found_calls_the_returned_address(program, net, global_srv, tester_port):
    with VeldServer(net.listen(net.tester, net.TESTER_ADDR, VELD_PORT)) as veld:
        alice = start_caller(program, net, global_srv, veld)
        veld.lookup_reply = veld_lookup_found(net.TESTER_ADDR)
        call_from_book(alice, "carol@example.test", direct=False)
        expect_talk(tester_port, "carol")
        assert not global_srv.received("RQST")


def test_connect_timeout_from_the_settings_reports_once(program, net):
    """One real, short connect timeout: the lookup server's accept queue is
    full, so its connect hangs until TIMEOUT seconds have passed."""
    with GlobalServer(net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT)) as srv:
        keys = {"DIRECTORY_SERVER": net.TESTER_ADDR, "TIMEOUT": "2"}
        alice = program("alice", settings={"Mirvak": keys})
        srv.wait_request("REGS", timeout=30)
        wait_status(alice, "Registration accepted by Mirvak server.")
    full = net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT, backlog=0)
    fillers = []
    try:
        for _ in range(3):
            s = make_socket(net.tester)
            s.setblocking(False)
            s.connect_ex((net.TESTER_ADDR, GLOBAL_PORT))
            fillers.append(s)
        # The queue is full once the first of them is taken in.
        assert wait_until(lambda: select.select([], fillers, [], 0)[1], 10), "no filler got in"
        started = time.monotonic()
        call_from_book(alice, "carol@example.test", direct=False)
        box = stop_box(alice)
        assert box and box.text == "Timeout waiting for lookup server to respond."
        assert time.monotonic() - started >= 2
        assert alice.find_window("#32770", LOOKUP_TITLE, timeout=5)
    finally:
        for s in fillers:
            s.close()
        full.close()

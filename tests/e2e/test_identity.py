"""The local identity and its registration: the global directory server
gets one byte-exact REGS per start and its answers show on the status bar,
a refused password marks the identity and asks for it again, a silent
server ends in the reply timeout, the local VELD server gets the profile
after a change and is refreshed at the interval it gives, and a first run
asks for the identity and stores it with the password protected."""

import struct
import time

import pytest

from dirservers import (GLOBAL_PORT, SILENCE, VELD_PORT, VELD_REFRESH, VELD_REGISTER,
                        VELD_REGISTER_PROFILE, GlobalServer, VeldServer, build_regs,
                        register_reply, veld_register_reply, veld_reply)
from harness import NETNS_ETC, wait_until

CONFIG_TITLE = "Local Configuration"
PROFILE_TITLE = "Enter Profile Information"
ADDRESS, PASSWORD, KEEP_PASSWORD, HANDLE, MORE = 111, 112, 113, 117, 119
PROFILE_CITY, PROFILE_AGE = 1003, 1001
OK, CANCEL = 1, 2
LOCAL_INFO = 32
SERVER_NAME = "directory.mirvak.net"


def status_bar(host):
    main = host.main_window()
    return next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)


def wait_status(host, text, timeout=20):
    bar = status_bar(host)
    seen = []

    def shows():
        t = host.text(bar.hwnd)
        seen.append(t)
        return t == text
    assert wait_until(shows, timeout, interval=0.3), f"status never showed {text!r}; last {seen[-3:]!r}"


def global_server(net):
    return GlobalServer(net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT))


def veld_server(net):
    return VeldServer(net.listen(net.tester, net.TESTER_ADDR, VELD_PORT))


def direct_to_tester(net, extra=None):
    """Settings that name the scripted servers on the tester by address."""
    keys = {"DIRECTORY_SERVER": net.TESTER_ADDR}
    keys.update(extra or {})
    return {"Mirvak": keys}


def find_dialog(host, title, timeout=20):
    hwnd = host.find_window("#32770", title, timeout=timeout)
    assert hwnd, f"no {title!r} dialog"
    return hwnd


def test_start_registers_by_server_name_with_a_byte_exact_regs(program, net):
    with global_server(net) as srv:
        alice = program("alice", start=False)
        # The built-in server name resolves through this host's hosts file.
        with open(NETNS_ETC / alice.ns / "hosts", "a") as f:
            f.write(f"{net.TESTER_ADDR}\t{SERVER_NAME}\n")
        alice.start()
        req = srv.wait_request("REGS", timeout=30)
        assert (req.version, req.direct) == (3005, 0)
        assert (req.address, req.password) == (f"alice@{alice.addr}", "alice")
        assert req.raw == build_regs(req.sequence, f"alice@{alice.addr}", "alice", direct=0)
        wait_status(alice, "Registration accepted by Mirvak server.")
        assert alice.msgbox(timeout=1, stretch=False) is None
        assert len(srv.received("REGS")) == 1


@pytest.mark.parametrize("accepted,code,text,box", [
    (True, 1, "Registration accepted by Mirvak server.  Out of date version detected.", None),
    (False, 1, "Registration declined by Mirvak server.  Out-of-date version.",
     "Your version of Mirvak is out of date, please download the latest."),
    (False, 3, "Registration declined by Mirvak server.  Bad packet received.", None),
    (False, 4, "Error - Unable to register with Mirvak server.  Please try again later.", None),
    (False, 9, "Registration declined by Mirvak server.", None),
], ids=["accepted-old", "old", "bad-packet", "server-error", "unknown"])
def test_each_reply_code_shows_its_text(program, net, accepted, code, text, box):
    with global_server(net) as srv:
        srv.register_reply = register_reply(accepted=accepted, code=code)
        srv.pieces = (5, 7)  # acted on only once the 12th byte is there
        alice = program("alice", settings=direct_to_tester(net))
        srv.wait_request("REGS", timeout=30)
        if box:
            shown = alice.msgbox(timeout=20, press=OK)
            assert shown and shown.text == box
        wait_status(alice, text)
        assert alice.msgbox(timeout=1, stretch=False) is None
        assert alice.program.running


def test_password_refusal_marks_the_identity_and_asks_again(program, net):
    with global_server(net) as srv:
        srv.register_reply = register_reply(accepted=False, code=2)
        alice = program("alice", settings=direct_to_tester(net))
        srv.wait_request("REGS", timeout=30)
        box = alice.msgbox(timeout=20, press=OK)
        assert box and box.text.startswith(
            "The password you have entered does not match the one you first used to register Mirvak.  Go to ")
        assert box.text.endswith(" if you need further assistance.")
        dialog = find_dialog(alice, CONFIG_TITLE)
        assert alice.dlg_text(dialog, ADDRESS) == f"*alice@{alice.addr}"
        assert alice.dlg_text(dialog, HANDLE) == "*Alice"
        # The mark is never stored.
        stored = alice.read_settings()["Mirvak"]
        assert stored["LOCALNAME"] == f"alice@{alice.addr}"
        assert stored.get("NAME_HANDLE", "Alice") == "Alice"

        # Confirming strips the mark and registers again.
        srv.register_reply = register_reply(accepted=True)
        alice.command(dialog, OK)
        req = srv.wait_request("REGS", timeout=30, count=2)
        assert req.address == f"alice@{alice.addr}"
        wait_status(alice, "Registration accepted by Mirvak server.")
        stored = alice.read_settings()["Mirvak"]
        assert (stored["LOCALNAME"], stored["NAME_HANDLE"]) == (f"alice@{alice.addr}", "Alice")


def test_a_silent_server_ends_on_the_46th_tick(program, net):
    with global_server(net) as srv:
        srv.register_reply = SILENCE
        alice = program("alice", settings=direct_to_tester(net))
        srv.wait_request("REGS", timeout=30)
        sent = time.monotonic()
        wait_status(alice, "Attempting to register with Mirvak server. Waiting for response.", timeout=5)
        wait_status(alice, "Timeout waiting for Mirvak registration server to respond.  "
                    "Please try again later.", timeout=70)
        waited = time.monotonic() - sent
        assert 43 <= waited <= 50, waited
        assert alice.msgbox(timeout=1, stretch=False) is None


def test_unresolvable_server_shows_only_a_status_text(program, net):
    alice = program("alice")
    bar = status_bar(alice)
    assert wait_until(lambda: alice.text(bar.hwnd).startswith("Cannot locate registration host, error "),
                      30, interval=0.3), alice.text(bar.hwnd)
    assert alice.msgbox(timeout=1, stretch=False) is None
    assert alice.find_window("#32770", CONFIG_TITLE) is None


def open_local_info(host):
    host.post(host.main_window().hwnd, 0x0111, LOCAL_INFO, 0)
    return find_dialog(host, CONFIG_TITLE)


def change_profile(host, city):
    dialog = open_local_info(host)
    host.click(dialog, MORE)
    profile = find_dialog(host, PROFILE_TITLE)
    host.set_item_text(profile, PROFILE_CITY, city)
    host.command(profile, OK)
    assert wait_until(lambda: host.find_window("#32770", PROFILE_TITLE) is None, 10)
    host.command(dialog, OK)


def test_veld_types_follow_the_profile_and_the_refresh_follows_the_interval(program, net):
    with veld_server(net) as veld:
        veld.register_reply = veld_register_reply(refresh=2)
        alice = program("alice", settings=direct_to_tester(net, {"LOCAL_SERVER": net.TESTER_ADDR}))
        first = veld.wait_request(timeout=30)
        assert first.type == VELD_REGISTER
        assert (first.address, first.password, first.program, first.version) == \
            (f"alice@{alice.addr}", "alice", "Mirvak", 3005)
        assert first.length == 28 + len(first.address) + len("alice")
        wait_status(alice, "Registration accepted by local Mirvak server.")

        # Refreshes come about every two seconds, as type 4.
        veld.wait_request(timeout=15, count=4)
        got = veld.received()
        assert [p.type for p in got[1:4]] == [VELD_REFRESH] * 3

        change_profile(alice, "Oslo")
        with_profile = wait_until(
            lambda: next((p for p in veld.received() if p.type == VELD_REGISTER_PROFILE), None), 30)
        assert with_profile, [p.type for p in veld.received()]
        assert with_profile.profile == ["Alice", "Oslo", "", "", "", "0", "0"]
        # The profile was taken: the next plain registration is type 0.
        count = len(veld.received())
        dialog = open_local_info(alice)
        alice.command(dialog, OK)
        plain = wait_until(lambda: next((p for p in veld.received()[count:] if p.type != VELD_REFRESH), None),
                           30)
        assert plain and plain.type == VELD_REGISTER

        # An interval of 0 in a plain registration's reply stops the refresh.
        veld.register_reply = veld_register_reply(refresh=0)
        dialog = open_local_info(alice)
        count = len(veld.received())
        alice.command(dialog, OK)
        assert wait_until(lambda: any(p.type == VELD_REGISTER for p in veld.received()[count:]), 30)
        # A refresh already on its way when the reply came may still arrive,
        # however late; at the old interval of 2 seconds this window would
        # hold three more.
        time.sleep(7.5)
        after = [p.type for p in veld.received()[count:]]
        assert after.count(VELD_REFRESH) <= 1, after


def test_a_veld_reply_shorter_than_its_fields_is_not_read_beyond(program, net):
    with veld_server(net) as veld:
        # L = 6, followed by bytes that would read as an accepted reply
        # with a 2-second refresh if the program read past L.
        veld.register_reply = veld_reply(0, 0, 0, length=6) + struct.pack("<HH", 0, 2)
        alice = program("alice", settings=direct_to_tester(net, {"LOCAL_SERVER": net.TESTER_ADDR}))
        veld.wait_request(timeout=30)
        time.sleep(6)
        assert len(veld.received()) == 1, [p.type for p in veld.received()]
        assert alice.text(status_bar(alice).hwnd) != "Registration accepted by local Mirvak server."
        assert alice.msgbox(timeout=1, stretch=False) is None
        assert alice.program.running


@pytest.mark.parametrize("pieces", [None, (2,)])
def test_a_veld_reply_that_comes_with_the_servers_close_is_still_read(program, net, pieces):
    """A server that answers and hangs up at once: the worker reads the
    reply that arrived with the close before it ends."""
    with veld_server(net) as veld:
        veld.close_first = True
        veld.pieces = pieces
        veld.register_reply = veld_register_reply(refresh=2)
        alice = program("alice", settings=direct_to_tester(net, {"LOCAL_SERVER": net.TESTER_ADDR}))
        veld.wait_request(timeout=30)
        wait_status(alice, "Registration accepted by local Mirvak server.")
        # The interval of the reply started the refreshes.
        veld.wait_request(VELD_REFRESH, timeout=15)


def test_first_run_asks_for_the_identity_and_stores_it_protected(program, net):
    with global_server(net) as srv:
        bob = program("bob", identity=False, settings=direct_to_tester(net), wait_listening=False)
        dialog = find_dialog(bob, CONFIG_TITLE, timeout=30)
        bob.set_item_text(dialog, ADDRESS, f"bob@{bob.addr}")
        bob.set_item_text(dialog, PASSWORD, "secret7")
        bob.set_item_text(dialog, HANDLE, "Bobby")
        bob.click(dialog, KEEP_PASSWORD)  # now checked
        bob.command(dialog, OK)
        # The first confirmation runs the profile prompt before anything else.
        profile = find_dialog(bob, PROFILE_TITLE)
        bob.set_item_text(profile, PROFILE_AGE, "256")
        bob.command(profile, OK)
        box = bob.msgbox(timeout=10, press=OK)
        assert box and box.text == "Invalid Age Entered."
        bob.set_item_text(profile, PROFILE_AGE, "33")
        bob.command(profile, OK)
        req = srv.wait_request("REGS", timeout=30)
        assert (req.address, req.password, req.direct) == (f"bob@{bob.addr}", "secret7", 0)
        stored = bob.read_settings()["Mirvak"]
        assert stored["LOCALNAME"] == f"bob@{bob.addr}"
        assert stored["NAME_HANDLE"] == "Bobby"
        assert stored["RUNTIME_FLAGS"] == "1"
        assert stored["LOCAL_DIRECT"] == "FALSE"
        assert stored["PROFILE_AGE"] == "33"
        assert stored.get("LOCALPASS") and "secret7" not in stored["LOCALPASS"]
        raw = bob.settings_path.read_bytes()
        assert b"secret7" not in raw


# --- profiles --------------------------------------------------------------------

PROFILE_CLASS = "MVProfile"


def rprf(city=b"", state=b"", country=b"", occupation=b"", comment=b"", age=0, gender=0, fill=b"\0"):
    """An RPRF whose fields are padded with fill (NUL, or a byte that leaves
    a full field without its NUL)."""
    def field(value, size):
        return (value + fill * size)[:size]
    return (b"RPRF" + struct.pack("<I", 466) + field(city, 50) + field(state, 50) + field(country, 50)
            + field(occupation, 50) + field(comment, 255) + bytes([age, gender, 0]))


def profile_windows(host):
    return [w for w in host.top_windows() if w.cls == PROFILE_CLASS and w.visible]


def test_gprf_is_answered_with_the_466_byte_profile(program, net):
    from peers import frame, length_record
    from test_chat_connection import place_call
    alice = program("alice", settings={"Mirvak": {"PROFILE_CITY": "Oslo", "PROFILE_COUNTRY": "Norway",
                                                  "PROFILE_COMMENT": "Hello there", "PROFILE_AGE": "42",
                                                  "PROFILE_GENDER": "1"}})
    with place_call(net, alice, 0x01020304) as peer:
        peer.send_raw(frame(length_record("GPRF")))
        rec = peer.wait_record("RPRF", timeout=15)
        assert len(rec.data) == 466
        assert rec.data == rprf(b"Oslo", b"", b"Norway", b"", b"Hello there", 42, 1)


TBCMD_PEER_PROFILE = 506


def test_received_profile_opens_the_popup_and_a_second_replaces_it(program, net, screenshot):
    """Only an RPRF answering this copy's own GPRF opens the pop-up: one
    nobody asked for shows nothing and takes no focus."""
    from peers import frame, length_record
    from test_chat_connection import place_call
    alice = program("alice")
    with place_call(net, alice, 0x01020305) as peer:
        main = alice.main_window()
        remote = next(w.hwnd for w in alice.children(main.hwnd) if w.cls == "MirvakRemote")

        def ask(count):
            alice.command(remote, TBCMD_PEER_PROFILE)
            peer.wait_for(lambda r: len([x for x in r.records if x.word == "GPRF"]) >= count, 15)

        # Unasked: nothing opens, however often it comes.
        for _ in range(3):
            peer.send_raw(frame(rprf(b"Nowhere")))
        peer.send_raw(frame(length_record("QCON")))
        peer.wait_record("QAFR", timeout=15)
        assert profile_windows(alice) == []

        ask(1)
        # Every text field full, without its NUL: each is cut at its end.
        peer.send_raw(frame(rprf(b"Oslo", b"Viken", b"Norway", b"Pilot", b"A comment " * 30,
                                 age=33, gender=2, fill=b"x")))
        shown = wait_until(lambda: profile_windows(alice) or None, 15)
        assert shown and len(shown) == 1, alice.top_windows()
        first = shown[0]
        assert first.text == "Mirvak Profile"
        left, top, right, bottom = first.rect
        assert (left, top, right - left, bottom - top) == (128, 128, 319, 182)
        edit = next(w for w in alice.children(first.hwnd) if w.cls.lower() == "edit")
        assert alice.text(edit.hwnd) == ("A comment " * 30)[:254]
        screenshot("profile-popup")
        assert alice.program.running

        # The question was answered: a second RPRF replaces nothing.
        peer.send_raw(frame(rprf(country=b"Denmark")) + frame(length_record("QCON")))
        peer.wait_for(lambda r: len([x for x in r.records if x.word == "QAFR"]) >= 2, 15)
        assert [w.hwnd for w in profile_windows(alice)] == [first.hwnd]

        ask(2)
        peer.send_raw(frame(rprf(country=b"Sweden")))

        def replaced():
            wins = profile_windows(alice)
            return len(wins) == 1 and wins[0].hwnd != first.hwnd and wins
        wins = wait_until(replaced, 15)
        assert wins, alice.top_windows()
        assert wins[0].rect[:2] == (128, 128)

"""Browser control over DDE, web cruise and browser launch, with the
scripted DDE browser (ddebrowser.exe) running in each host's prefix and
scripted chat peers on the tester host."""

from pathlib import Path

from harness import IDNO, IDOK as OK, IDYES, wait_until
from browser_peers import (NACK_DECLINED, NACK_NO_BROWSER, NACK_OTHER_CRUISE, FakeBrowser, nowb_record,
                           drain, open_url_item, parse_webn, records_of, settle, wait_peer, wait_word, webn_raw,
                           webn_record)
from conftest import default_identity
from peers import build_nack, build_port, rpge_record
from test_chat_stream import call

IDM_CONNECT, IDM_LAUNCH_CRUISE, IDM_STOP_CRUISE, IDM_WHITE_PAGES, IDM_BROWSER = 21, 61, 62, 64, 93
CRUISE_YES, CRUISE_NO = 172, 173
ADDRESS_EDIT = 121
IDOK_ID = 1
BROWSER_LIST, BROWSER_PATH = 611, 612
LOCATE_STATUS, EDT1 = 614, 0x480
WM_COMMAND, LB_GETCOUNT, LB_SETCURSEL, LBN_SELCHANGE = 0x0111, 0x018B, 0x0186, 1
HOST = "http://192.0.2.2/maker/"
START_PAGE = HOST + "ccentral.htm"
PROTOCOL_ITEM = '"Mirvak","mirvak"'
ECHO_ITEM = '"Mirvak"'
# No white pages notice, identity confirmed; the maker's host on the tester.
SETTINGS = {"Mirvak": {"RUNTIME_FLAGS": "3", "WEB_HOST": HOST}}


def status_text(host):
    main = host.main_window()
    bar = next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)
    return host.text(bar.hwnd)


def child(host, dialog, control_id):
    """The hwnd of a dialog's control."""
    return next(w.hwnd for w in host.children(dialog) if w.id == control_id)


def dismiss_connection_dialog(host):
    """One step of closing the Chat Connection dialog, whose address lookup
    fails on this network with a box: True once it is gone."""
    host.msgbox(timeout=0.5, press=OK)
    dialog = host.find_window("#32770", "Chat Connection")
    if dialog:
        host.probe_rc("command", dialog, 2)   # Cancel; the dialog may go first
        return False
    return True


def saved_keys(host, *keys):
    """Keys of [Mirvak] from one read of the settings file (which the
    program may be rewriting at that moment)."""
    section = host.read_settings().get("Mirvak", {})
    return tuple(section.get(k) for k in keys)


def default_identity_of(host):
    return default_identity(host.name, host.addr)


def wait_status(host, expected, timeout=15.0):
    got = wait_until(lambda: status_text(host) == expected, timeout)
    assert got, f"status {status_text(host)!r}, expected {expected!r}"


def copy_with_browser(program, name, *args, service="NETSCAPE", settings=None):
    """A host whose scripted browser runs before the program starts, so the
    program registers its protocol at start."""
    merged = {"Mirvak": dict(SETTINGS["Mirvak"])}
    for sec, keys in (settings or {}).items():
        merged.setdefault(sec, {}).update(keys)
    host = program(name, start=False, settings=merged)
    browser = FakeBrowser(host, service).start()
    host.start(*args)
    return host, browser


def call_in(net, host, conn_id, caller):
    """A scripted peer's accepted call, once the callee's first records
    (AGEI, RINF, two COLR) are in; returns its ChatPeer."""
    peer = call(net, host, conn_id, caller)
    peer.wait_for(lambda r: len(r.records) >= 4)
    return peer


def answer_cruise(host, radio):
    dialog = host.find_window("#32770", "Cruise Request", timeout=20)
    assert dialog, "no Cruise Request dialog"
    host.click(dialog, radio)
    host.command(dialog, OK)
    return dialog


def replies(peer, word):
    return [r.data for r in records_of(peer, word)]


# --- DDE basics ------------------------------------------------------------------

def test_program_registers_its_protocol_and_opens_pages_in_the_browser(program, net, screenshot):
    alice, browser = copy_with_browser(program, "alice")
    assert browser.wait_line("RegisterProtocol", PROTOCOL_ITEM), browser.lines()

    alice.command(alice.main_window().hwnd, IDM_WHITE_PAGES)
    assert browser.wait_line("OpenURL", open_url_item(HOST + "wpsearch.htm")), browser.lines()
    # Opening a page does not ask for URL echoes.
    assert browser.texts("RegisterURLEcho") == []
    screenshot("browser-white-pages")

    alice.stop()
    assert browser.wait_line("UnRegisterProtocol", PROTOCOL_ITEM), browser.lines()


# --- the real copy leads, scripted peers follow ---------------------------------------

def test_leader_relays_each_new_page_once_until_the_last_follower_stops(program, net, screenshot):
    alice, browser = copy_with_browser(program, "alice")
    carol = call_in(net, alice, 0x01010101, "carol")
    dave = call_in(net, alice, 0x02020202, "dave")

    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    assert browser.wait_line("RegisterURLEcho", ECHO_ITEM), browser.lines()
    assert browser.wait_line("OpenURL", open_url_item(START_PAGE)), browser.lines()
    wait_status(alice, "Cruise requested. Waiting for response.")
    cruise_id, url = parse_webn(wait_word(alice, carol, "WEBN").data)
    assert url == ""
    assert parse_webn(wait_word(alice, dave, "WEBN").data) == (cruise_id, "")

    # dave declines, carol follows: the cruise goes on with carol alone.
    dave.send_record(build_nack(cruise_id, NACK_DECLINED))
    wait_status(alice, f"Cruise request declined by remote host {net.TESTER_ADDR}. Exiting cruise mode.")
    carol.send_record(build_port(cruise_id, 0))
    wait_status(alice, "Cruise accepted by remote host.")

    # The page the opening itself echoes was not asked for by the user yet:
    # each page the user then shows goes to carol once, even when echoed twice.
    browser.navigate("http://192.0.2.2/one.htm")
    browser.navigate("http://192.0.2.2/one.htm")
    browser.navigate("http://192.0.2.2/two.htm")
    assert browser.wait_count("EchoSent", 3)
    wait_peer(alice, carol, lambda r: any(parse_webn(x.data)[1].endswith("two.htm") for x in records_of(carol, "WEBN")))
    got = records_of(carol, "WEBN")
    urls = [parse_webn(r.data)[1] for r in got]
    assert urls[0] == "" and urls[-1] == "http://192.0.2.2/two.htm", urls
    assert urls.count("http://192.0.2.2/one.htm") == 1, urls
    assert all(parse_webn(r.data)[0] == cruise_id for r in got)
    drain(alice, dave, 1.5)
    assert len(records_of(dave, "WEBN")) == 1, "a peer that declined gets no pages"
    screenshot("browser-cruise-leader")

    # A NOWB with another id is not carol's end of this cruise.
    carol.send_record(nowb_record(cruise_id ^ 1))
    settle(1)
    assert browser.texts("UnRegisterURLEcho") == []
    carol.send_record(nowb_record(cruise_id))
    wait_status(alice, "CRUISE connection with carol closed by remote end.")
    assert browser.wait_line("UnRegisterURLEcho", ECHO_ITEM), browser.lines()
    browser.navigate("http://192.0.2.2/three.htm")
    drain(alice, carol, 1.5)
    assert not any(parse_webn(r.data)[1].endswith("three.htm") for r in records_of(carol, "WEBN"))
    carol.close()
    dave.close()


def test_leader_stop_tells_every_follower_and_a_restart_asks_again(program, net):
    alice, browser = copy_with_browser(program, "alice")
    carol = call_in(net, alice, 0x03030303, "carol")
    main = alice.main_window().hwnd

    alice.command(main, IDM_LAUNCH_CRUISE)
    cruise_id, _ = parse_webn(wait_word(alice, carol, "WEBN").data)
    carol.send_record(build_port(cruise_id, 0))
    wait_status(alice, "Cruise accepted by remote host.")
    alice.command(main, IDM_LAUNCH_CRUISE)   # pressed again: stop
    assert wait_word(alice, carol, "NOWB").data == nowb_record(cruise_id)
    assert browser.wait_line("UnRegisterURLEcho", ECHO_ITEM)

    # A new cruise is a new request with a new id; the only peer refuses
    # it (it follows another cruise), which ends it.
    alice.command(main, IDM_LAUNCH_CRUISE)
    second_id, url = parse_webn(wait_word(alice, carol, "WEBN", 2).data)
    assert url == "" and second_id != cruise_id
    carol.send_record(build_nack(second_id, NACK_OTHER_CRUISE))
    wait_status(alice, f"Remote host {net.TESTER_ADDR} unable to start cruise. Exiting cruise mode.")
    assert browser.wait_count("UnRegisterURLEcho", 2), browser.lines()
    carol.close()


# --- a scripted leader, the real copy follows --------------------------------------------

def test_follower_opens_only_the_leaders_safe_pages_and_stops_on_either_side(program, net, screenshot):
    alice, browser = copy_with_browser(program, "alice")
    lee = call_in(net, alice, 0x11111111, "lee")
    oto = call_in(net, alice, 0x22222222, "oto")
    cruise = 0xABCDEF01

    lee.send_record(webn_record(cruise))
    dialog = alice.find_window("#32770", "Cruise Request", timeout=20)
    assert dialog and alice.dlg_text(dialog, 171) == f"lee@{net.TESTER_ADDR}"
    # A second request while the dialog is up is refused without asking.
    oto.send_record(webn_record(0x0F0F0F0F))
    assert wait_word(alice, oto, "NACK").data == build_nack(0x0F0F0F0F, NACK_DECLINED)
    screenshot("browser-cruise-request")
    answer_cruise(alice, CRUISE_YES)
    assert browser.wait_line("OpenURL", open_url_item(START_PAGE)), browser.lines()
    assert wait_word(alice, lee, "PORT").data == build_port(cruise, 0)
    assert browser.texts("RegisterURLEcho") == [], "a follower does not ask for echoes"

    # The leader's pages open; hostile ones never reach the browser.
    lee.send_record(webn_record(cruise, "http://192.0.2.2/p1.htm"))
    assert browser.wait_line("OpenURL", open_url_item("http://192.0.2.2/p1.htm")), browser.lines()
    hostile = [b"file:///C:/windows/win.ini", b"javascript:alert(1)",
               b"http://x/a\x01b", b"mirvak:conference:x@y", b"http://bank.example@x/"]
    for url in hostile:
        lee.send_record(webn_raw(cruise, url))
    unterminated = b"http://192.0.2.2/" + b"A" * 243          # fills the field, no NUL
    lee.send_record(webn_raw(cruise, unterminated))
    lee.send_record(webn_record(cruise, "http://192.0.2.2/p2.htm"))
    assert browser.wait_line("OpenURL", open_url_item("http://192.0.2.2/p2.htm")), browser.lines()
    # The unterminated field is cut to 259 characters, which is more than a
    # DDE item can carry (255): it is dropped like the hostile ones.
    opened = browser.texts("OpenURL")
    assert opened == [open_url_item(u) for u in (START_PAGE, "http://192.0.2.2/p1.htm", "http://192.0.2.2/p2.htm")]

    # Another peer's page or request: it follows another cruise (9); the
    # leader's repeated request is confirmed with the cruise's id.
    oto.send_record(webn_record(0x33333333, "http://192.0.2.2/x.htm"))
    assert wait_word(alice, oto, "NACK", 2).data == build_nack(0x33333333, NACK_OTHER_CRUISE)
    lee.send_record(webn_record(0x44444444))
    assert wait_word(alice, lee, "PORT", 2).data == build_port(cruise, 0)
    assert len(opened) == len(browser.texts("OpenURL"))

    # The follower's own stop: NOWB to the leader only.
    alice.command(alice.main_window().hwnd, IDM_STOP_CRUISE)
    assert wait_word(alice, lee, "NOWB").data == nowb_record(cruise)
    drain(alice, oto, 1.0)
    assert records_of(oto, "NOWB") == []
    lee.send_record(webn_record(cruise, "http://192.0.2.2/p3.htm"))
    assert wait_word(alice, lee, "NACK").data == build_nack(cruise, NACK_DECLINED)

    # Following again, until the leader ends it.
    lee.send_record(webn_record(cruise + 1))
    answer_cruise(alice, CRUISE_YES)
    assert wait_word(alice, lee, "PORT", 3).data == build_port(cruise + 1, 0)
    lee.send_record(nowb_record(cruise + 1))
    wait_status(alice, "CRUISE connection with lee closed by remote end.")
    lee.send_record(webn_record(cruise + 1, "http://192.0.2.2/p4.htm"))
    assert wait_word(alice, lee, "NACK", 2).data == build_nack(cruise + 1, NACK_DECLINED)
    lee.close()
    oto.close()


def test_declined_and_withdrawn_requests_answer_11(program, net):
    alice, browser = copy_with_browser(program, "alice")
    lee = call_in(net, alice, 0x11111111, "lee")

    lee.send_record(webn_record(0x0A0A0A0A))
    answer_cruise(alice, CRUISE_NO)
    assert wait_word(alice, lee, "NACK").data == build_nack(0x0A0A0A0A, NACK_DECLINED)

    # The leader gives up while the user is still being asked.
    lee.send_record(webn_record(0x0B0B0B0B))
    assert alice.find_window("#32770", "Cruise Request", timeout=20)
    lee.send_record(nowb_record(0x0B0B0B0B))
    assert wait_until(lambda: not alice.find_window("#32770", "Cruise Request"), 10)
    assert wait_word(alice, lee, "NACK", 2).data == build_nack(0x0B0B0B0B, NACK_DECLINED)
    assert browser.texts("OpenURL") == []
    lee.close()


def test_closing_the_browser_ends_the_cruise_and_its_return_is_registered_again(program, net):
    alice, browser = copy_with_browser(program, "alice")
    carol = call_in(net, alice, 0x05050505, "carol")
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    cruise_id, _ = parse_webn(wait_word(alice, carol, "WEBN").data)
    carol.send_record(build_port(cruise_id, 0))
    wait_status(alice, "Cruise accepted by remote host.")

    browser.close()
    assert wait_word(alice, carol, "NOWB").data == nowb_record(cruise_id)
    # The cruise is over: a late PORT changes nothing, a new launch may start.
    browser.start()
    assert browser.wait_count("RegisterProtocol", 2), browser.lines()
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    second_id, _ = parse_webn(wait_word(alice, carol, "WEBN", 2).data)
    assert second_id != cruise_id
    carol.close()


# --- two real copies -------------------------------------------------------------------------

def test_two_copies_cruise_until_the_follower_stops(program, net, screenshot):
    from test_chat_connection import call_by_dialog
    bob, bob_browser = copy_with_browser(program, "bob", settings={"Mirvak": {"WINDOW": "640 0 620 420 1"}})
    bob_address = f"bob@{bob.addr}"
    alice, alice_browser = copy_with_browser(program, "alice", bob_address,
                                             settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    call_by_dialog(alice, bob_address)
    bob.answer_chat_request()
    assert wait_until(lambda: status_text(alice).endswith(f"Chatting with {bob_address}."), 20), status_text(alice)
    assert wait_until(lambda: any(w.cls == "MirvakRemote" for w in alice.children(alice.main_window().hwnd)), 15)

    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    # Each copy's sends may wait in its wineserver until something else
    # happens there (see wait_peer): both hosts are kept busy while waiting.
    assert wait_until(lambda: alice.probe_rc("list") and bob.find_window("#32770", "Cruise Request"), 30)
    answer_cruise(bob, CRUISE_YES)
    assert bob_browser.wait_line("OpenURL", open_url_item(START_PAGE)), bob_browser.lines()
    assert wait_until(lambda: bob.probe_rc("list") and status_text(alice) == "Cruise accepted by remote host.", 30)
    alice_browser.navigate("http://192.0.2.2/shared.htm")
    assert wait_until(lambda: alice.probe_rc("list") and open_url_item("http://192.0.2.2/shared.htm")
                      in bob_browser.texts("OpenURL"), 30), bob_browser.lines()
    screenshot("browser-two-copies-cruising")

    bob.command(bob.main_window().hwnd, IDM_STOP_CRUISE)
    assert wait_until(lambda: bob.probe_rc("list") and
                      status_text(alice) == "CRUISE connection with bob closed by remote end.", 30)
    assert alice_browser.wait_line("UnRegisterURLEcho", ECHO_ITEM), alice_browser.lines()
    alice_browser.navigate("http://192.0.2.2/alone.htm")
    settle(2)
    assert open_url_item("http://192.0.2.2/alone.htm") not in bob_browser.texts("OpenURL")


# --- mirvak: links -------------------------------------------------------------------------------

def test_links_call_an_address_or_join_a_conference_through_the_connection_dialog(program, net):
    alice, browser = copy_with_browser(program, "alice")
    assert browser.wait_line("RegisterProtocol", PROTOCOL_ITEM)

    # Not a link of ours: answered, nothing happens.
    browser.follow_link("http://192.0.2.2/page.htm")
    assert browser.wait_line("LinkAnswered", "http://192.0.2.2/page.htm 1:1"), browser.lines()
    assert alice.find_window("#32770", "Chat Connection", timeout=2, stretch=False) is None

    for link, address in (("mirvak:bob@192.0.2.77", "bob@192.0.2.77"),
                          ("MIRVAK:conference:talk@192.0.2.78", "talk@192.0.2.78")):
        browser.follow_link(link)
        # The link is answered with one byte of value 1 before it is acted on.
        assert browser.wait_line("LinkAnswered", f"{link} 1:1"), browser.lines()
        dialog = alice.find_window("#32770", "Chat Connection", timeout=20)
        if dialog is None:
            alice.msgbox(timeout=10, press=OK)
            dialog = alice.find_window("#32770", "Chat Connection", timeout=20)
        assert dialog, "the link opened no Chat Connection dialog"
        assert alice.dlg_text(dialog, ADDRESS_EDIT) == address
        assert wait_until(lambda: dismiss_connection_dialog(alice), 30)


# --- a peer's home page --------------------------------------------------------------------------

TBCMD_PEER_HOMEPAGE = 27


def test_home_page_button_opens_only_a_web_address_and_never_a_bare_quote(program, net):
    """A hostile peer's RPGE is neither opened nor kept: the next press of
    Home page asks the peer again instead of opening what it sent; one too
    long for the browser once encoded says so.  A quote never reaches the
    WWW_OpenURL item, where it would end the URL's field: it is encoded."""
    alice, browser = copy_with_browser(program, "alice")
    assert browser.wait_line("RegisterProtocol", PROTOCOL_ITEM)
    eve = call_in(net, alice, 0x0E0E0E0E, "eve")
    main = alice.main_window()
    remote = next(w.hwnd for w in alice.children(main.hwnd) if w.cls == "MirvakRemote")

    too_long = "http://192.0.2.2/" + "p" * 234 + "    .htm"   # 259 characters, 267 encoded
    hostile = ["file:///C:/windows/win.ini", "javascript:alert(1)", "mirvak:conference:x@192.0.2.9", too_long]
    for i, url in enumerate(hostile, start=1):
        alice.command(remote, TBCMD_PEER_HOMEPAGE)
        wait_word(alice, eve, "GPGE", i)
        eve.send_record(rpge_record(url))
        drain(alice, eve, 0.5)
    wait_status(alice, "Unable to open the page: its address is too long for the browser.")
    # Each press asked again: nothing hostile was kept to be opened.
    alice.command(remote, TBCMD_PEER_HOMEPAGE)
    wait_word(alice, eve, "GPGE", len(hostile) + 1)
    quoted = 'http://192.0.2.2/","C:\\evil.htm'
    eve.send_record(rpge_record(quoted))
    encoded = "http://192.0.2.2/%22,%22C:\\evil.htm"
    assert browser.wait_line("OpenURL", open_url_item(encoded)), browser.lines()
    # A web address is kept: the next press opens it without asking.
    alice.command(remote, TBCMD_PEER_HOMEPAGE)
    assert browser.wait_count("OpenURL", 2), browser.lines()
    drain(alice, eve, 0.5)
    assert len(records_of(eve, "GPGE")) == len(hostile) + 1
    assert browser.texts("OpenURL") == [open_url_item(encoded)] * 2
    eve.close()


# --- launching and choosing the browser ----------------------------------------------------------

def copy_without_browser(program, name, browse_dir):
    settings = {"Mirvak": dict(SETTINGS["Mirvak"], BROWSE_DIR=browse_dir)}
    host = program(name, start=False, settings=settings)
    FakeBrowser.install(host)
    host.start()
    return host


def test_browser_without_extension_is_started_and_reached_by_the_retry(program, net):
    alice = copy_without_browser(program, "alice", r"C:\mirvak\ddebrowser")
    browser = FakeBrowser(alice)
    alice.command(alice.main_window().hwnd, IDM_WHITE_PAGES)
    # Started as C:\mirvak\ddebrowser.EXE; its DDE service comes up a moment
    # later, and the tick's retry opens the page then.
    assert browser.wait_line("Started", timeout=20), browser.lines()
    assert browser.wait_line("OpenURL", open_url_item(HOST + "wpsearch.htm"), timeout=40), browser.lines()
    assert alice.msgbox(timeout=1, stretch=False) is None


def test_launch_failures_are_boxed_and_reported(program, net):
    alice = copy_without_browser(program, "alice", r"C:\mirvak\NETSCAPE.COM")
    main = alice.main_window().hwnd
    alice.command(main, IDM_WHITE_PAGES)
    box = alice.msgbox(timeout=15, press=OK)
    assert box and box.text == r"'C:\mirvak\NETSCAPE.COM' is not a valid application name.", box
    wait_status(alice, "Unable to launch browser.")

    alice.write_settings({"Mirvak": dict(default_identity_of(alice), **SETTINGS["Mirvak"],
                                         BROWSE_DIR=r"C:\nowhere\NETSCAPE.EXE")})
    alice.stop()
    alice.start()
    main = alice.main_window().hwnd
    alice.command(main, IDM_WHITE_PAGES)
    box = alice.msgbox(timeout=15, press=IDNO)
    assert box and box.text == "The application could not be found.  Do you want to browse for it?", box
    box = alice.msgbox(timeout=15, press=OK)
    assert box and box.text == r"'C:\nowhere\NETSCAPE.EXE' could not be found.", box
    wait_status(alice, "Unable to launch browser.")


def test_a_missing_browser_is_located_stored_and_started(program, net, screenshot):
    alice = copy_without_browser(program, "alice", r"C:\nowhere\NETSCAPE.EXE")
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    alice.msgbox(timeout=15, press=IDYES)
    locate = alice.find_window("#32770", "Browse for Application", timeout=20)
    assert locate, "no Locate dialog"
    # The preset name is not in the program's directory.
    assert wait_until(lambda: alice.dlg_text(locate, LOCATE_STATUS) == "(not found)", 10)
    assert not alice.window(child(alice, locate, IDOK_ID)).enabled
    alice.set_item_text(locate, EDT1, "ddebrowser.exe")
    assert wait_until(lambda: alice.dlg_text(locate, LOCATE_STATUS) == "(found)", 10)
    assert alice.window(child(alice, locate, IDOK_ID)).enabled
    screenshot("browser-locate")
    alice.command(locate, IDOK_ID)

    browser = FakeBrowser(alice)
    assert browser.wait_line("Started", timeout=20), browser.lines()
    assert wait_until(lambda: saved_keys(alice, "BROWSE_DIR", "BROWSE_CUR") == (r"C:\mirvak\ddebrowser.exe", "0"),
                      10), alice.read_settings()
    # Started for a cruise: once reached, the echo is asked for and the
    # start page opened.
    assert browser.wait_line("RegisterURLEcho", ECHO_ITEM, timeout=40), browser.lines()
    assert browser.wait_line("OpenURL", open_url_item(START_PAGE)), browser.lines()
    wait_status(alice, "Cruise requested. Waiting for response.")


def test_selecting_another_browser_moves_the_protocol_registration(program, net, screenshot):
    alice, netscape = copy_with_browser(program, "alice")
    explorer = FakeBrowser(alice, "IEXPLORE").start()
    assert netscape.wait_line("RegisterProtocol", PROTOCOL_ITEM)
    alice.command(alice.main_window().hwnd, IDM_BROWSER)
    dialog = alice.find_window("#32770", "Browser Selection", timeout=20)
    assert dialog, "no Browser Selection dialog"
    assert alice.dlg_text(dialog, BROWSER_PATH) == "NETSCAPE.EXE"
    names = alice.probe("send", child(alice, dialog, BROWSER_LIST), LB_GETCOUNT, 0, 0).strip()
    assert names == "4"
    alice.send(child(alice, dialog, BROWSER_LIST), LB_SETCURSEL, 1, 0)
    alice.post(dialog, WM_COMMAND, (LBN_SELCHANGE << 16) | BROWSER_LIST, 0)
    assert wait_until(lambda: alice.dlg_text(dialog, BROWSER_PATH) == "IEXPLORE.EXE", 10)
    screenshot("browser-selection")
    alice.command(dialog, IDOK_ID)

    assert netscape.wait_line("UnRegisterProtocol", PROTOCOL_ITEM), netscape.lines()
    assert explorer.wait_line("RegisterProtocol", PROTOCOL_ITEM), explorer.lines()
    # All settings are saved: the file is read once it holds both keys.
    assert wait_until(lambda: saved_keys(alice, "BROWSE_CUR", "BROWSE_DIR") == ("1", "IEXPLORE.EXE"), 10), \
        alice.read_settings()
    # Pages now go to the new browser.
    alice.command(alice.main_window().hwnd, IDM_WHITE_PAGES)
    assert explorer.wait_line("OpenURL", open_url_item(HOST + "wpsearch.htm")), explorer.lines()
    assert netscape.texts("OpenURL") == []


# --- one browser start at a time ----------------------------------------------------

WM_USER = 0x0400
UM_TB_CHECKBUTTON, UM_TB_ISBUTTONCHECKED = WM_USER + 2, WM_USER + 10


def main_toolbar(host):
    main = host.main_window()
    return next(w.hwnd for w in host.children(main.hwnd) if w.cls == "MirvakTool" and w.id == 170)


def cruise_button_checked(host):
    return host.send(main_toolbar(host), UM_TB_ISBUTTONCHECKED, IDM_LAUNCH_CRUISE) != 0


def held_browser(program, name):
    """A copy whose browser the program starts itself, and which holds its
    DDE service back until release(): a browser that is starting for
    exactly as long as the test needs."""
    host = copy_without_browser(program, name, r"C:\mirvak\ddebrowser.exe")
    hold = Path(host.cpath(r"C:\mirvak\ddebrowser.hold"))
    hold.write_bytes(b"")
    return host, FakeBrowser(host), hold


def follow_while_the_browser_starts(host, browser, leader, cruise):
    leader.send_record(webn_record(cruise))
    answer_cruise(host, CRUISE_YES)
    assert browser.wait_line("Holding", timeout=20), browser.lines()


def page_waiting_with_a_followers_start(program, net, cruise):
    """A copy that has accepted lee's cruise while its browser is still
    starting, and a page the user opened meanwhile, which waits for the
    same browser."""
    alice, browser, hold = held_browser(program, "alice")
    lee = call_in(net, alice, 0x11111111, "lee")
    follow_while_the_browser_starts(alice, browser, lee, cruise)
    alice.command(alice.main_window().hwnd, IDM_WHITE_PAGES)
    drain(alice, lee, 1.0)
    return alice, browser, hold, lee


def test_a_page_opened_while_a_followers_browser_starts_waits_for_it(program, net):
    # The page waits for the same browser, which is not started a second
    # time, and the cruise goes on.
    cruise = 0x5151A0A0
    alice, browser, hold, lee = page_waiting_with_a_followers_start(program, net, cruise)
    hold.unlink()
    assert wait_word(alice, lee, "PORT", timeout=40).data == build_port(cruise, 0)
    assert browser.wait_line("OpenURL", open_url_item(START_PAGE)), browser.lines()
    assert browser.wait_line("OpenURL", open_url_item(HOST + "wpsearch.htm")), browser.lines()
    assert len(browser.texts("Holding")) == 1, browser.lines()
    assert records_of(lee, "NACK") == []
    # A follower whose browser answered on the retry shows the cruise too.
    wait_status(alice, "Cruise mode started.")
    assert cruise_button_checked(alice)
    lee.close()


def test_a_start_that_takes_the_browser_over_ends_the_waiting_one_as_failed(program, net):
    alice, browser, hold = held_browser(program, "alice")
    lee = call_in(net, alice, 0x11111111, "lee")
    oto = call_in(net, alice, 0x22222222, "oto")
    cruise = 0x5252B0B0
    follow_while_the_browser_starts(alice, browser, lee, cruise)
    # The user starts a cruise of their own before the browser answers: the
    # leader waiting for this copy hears at once that it will not follow.
    alice.send(main_toolbar(alice), UM_TB_CHECKBUTTON, IDM_LAUNCH_CRUISE, 1)
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    assert wait_word(alice, lee, "NACK").data == build_nack(cruise, NACK_NO_BROWSER)
    hold.unlink()
    # The browser that was on its way serves the new cruise: both peers are
    # asked, and the old leader is never told yes.
    request = wait_word(alice, oto, "WEBN", timeout=40)
    assert parse_webn(request.data)[1] == ""
    assert parse_webn(wait_word(alice, lee, "WEBN").data)[1] == ""
    assert records_of(lee, "PORT") == []
    assert len(browser.texts("Holding")) == 1, browser.lines()
    assert cruise_button_checked(alice)
    lee.close()
    oto.close()


def test_the_leaders_stop_while_the_browser_starts_ends_the_follow_and_a_page_waits_on(program, net):
    cruise = 0x5454D0D0
    alice, browser, hold, lee = page_waiting_with_a_followers_start(program, net, cruise)
    # The leader stops before this copy's browser answers: the follow ends
    # there, and the user's page waits on for the browser on its way.
    lee.send_record(nowb_record(cruise))
    wait_status(alice, "CRUISE connection with lee closed by remote end.")
    hold.unlink()
    assert browser.wait_line("OpenURL", open_url_item(HOST + "wpsearch.htm"), timeout=40), browser.lines()
    drain(alice, lee, 2.0)
    assert records_of(lee, "PORT") == [], "no PORT to a leader that has stopped"
    assert browser.texts("OpenURL") == [open_url_item(HOST + "wpsearch.htm")]
    assert not cruise_button_checked(alice)
    lee.close()


def test_a_start_made_while_the_launch_boxes_are_up_is_served_by_that_launch(program, net):
    alice = copy_without_browser(program, "alice", r"C:\nowhere\NETSCAPE.EXE")
    hold = Path(alice.cpath(r"C:\mirvak\ddebrowser.hold"))
    hold.write_bytes(b"")
    browser = FakeBrowser(alice)
    lee = call_in(net, alice, 0x11111111, "lee")
    cruise = 0x5555E0E0
    alice.send(main_toolbar(alice), UM_TB_CHECKBUTTON, IDM_LAUNCH_CRUISE, 1)
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    first = alice.msgbox(timeout=15)
    assert first and first.text == "The application could not be found.  Do you want to browse for it?", first
    # While the user's own cruise waits on that box, the user accepts lee's
    # cruise: it takes the browser over, and the launch under way serves it
    # (no box of its own inside the first).
    lee.send_record(webn_record(cruise))
    answer_cruise(alice, CRUISE_YES)
    box = alice.msgbox(timeout=15, press=IDYES)
    assert box and box.hwnd == first.hwnd, box
    locate = alice.find_window("#32770", "Browse for Application", timeout=20)
    assert locate, "no Locate dialog"
    alice.set_item_text(locate, EDT1, "ddebrowser.exe")
    assert wait_until(lambda: alice.dlg_text(locate, LOCATE_STATUS) == "(found)", 10)
    alice.command(locate, IDOK_ID)
    assert browser.wait_line("Holding", timeout=20), browser.lines()
    hold.unlink()
    assert wait_word(alice, lee, "PORT", timeout=40).data == build_port(cruise, 0)
    wait_status(alice, "Cruise mode started.")
    # The user's own cruise never began: lee was never asked to follow it,
    # and the browser was never asked for URL echoes.
    assert records_of(lee, "WEBN") == []
    assert browser.texts("RegisterURLEcho") == []
    assert browser.texts("OpenURL") == [open_url_item(START_PAGE)]
    assert len(browser.texts("Holding")) == 1, browser.lines()
    assert alice.msgbox(timeout=2, stretch=False) is None
    lee.close()


def test_a_cruise_whose_browser_cannot_start_is_unchecked(program, net):
    alice = copy_without_browser(program, "alice", r"C:\mirvak\NETSCAPE.COM")
    # The toolbar's click checks the button, then the command runs.
    alice.send(main_toolbar(alice), UM_TB_CHECKBUTTON, IDM_LAUNCH_CRUISE, 1)
    alice.command(alice.main_window().hwnd, IDM_LAUNCH_CRUISE)
    assert alice.msgbox(timeout=15, press=OK)
    wait_status(alice, "Unable to launch browser.")
    assert not cruise_button_checked(alice)


def test_peer_pages_are_encoded_refused_by_their_host_part_or_reported_too_long(program, net):
    alice, browser = copy_with_browser(program, "alice")
    lee = call_in(net, alice, 0x11111111, "lee")
    cruise = 0x5353C0C0
    lee.send_record(webn_record(cruise))
    answer_cruise(alice, CRUISE_YES)
    assert wait_word(alice, lee, "PORT").data == build_port(cruise, 0)
    cases = [  # (sent, opened as; None: never opened)
        (b"http://192.0.2.2/a b.htm", "http://192.0.2.2/a%20b.htm"),
        (b'http://192.0.2.2/"," -evil', "http://192.0.2.2/%22,%22%20-evil"),
        (b"http://192.0.2.2/it's.htm", "http://192.0.2.2/it%27s.htm"),
        (b"http://192.0.2.2/caf\xe9.htm", "http://192.0.2.2/caf%E9.htm"),
        (b"http://192.0.2.2/mail@me.htm", "http://192.0.2.2/mail@me.htm"),
        (b"http://bank.example@192.0.2.2/", None),
        (b"http://192.0.2.2\\@bank.example/", None),
    ]
    for sent, _ in cases:
        lee.send_record(webn_raw(cruise, sent))
    lee.send_record(webn_record(cruise, "http://192.0.2.2/last.htm"))
    assert browser.wait_line("OpenURL", open_url_item("http://192.0.2.2/last.htm")), browser.lines()
    opened = browser.texts("OpenURL")
    expected = [START_PAGE] + [url for _, url in cases if url] + ["http://192.0.2.2/last.htm"]
    assert opened == [open_url_item(u) for u in expected], opened
    # A page too long for the browser's DDE item is not dropped without a word.
    long_page = "http://192.0.2.2/" + "p" * 220 + ".htm"
    lee.send_record(webn_record(cruise, long_page))
    wait_status(alice, "Unable to open the page: its address is too long for the browser.")
    assert browser.texts("OpenURL") == opened
    lee.close()

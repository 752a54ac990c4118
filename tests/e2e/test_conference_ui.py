"""Starting conferences through the dialogs (under the local identity or
another local user's), joining by address, the conference options and the
conferences that start with the program, display mode, and the floating
controller's person actions carried out at a host against scripted members
and at a member against a scripted host."""

import time

from confui_peers import ConfHost, ConfMember, cadd_packet, durl_packet, minf_packet, packet
from dirservers import GLOBAL_PORT, GlobalServer
from harness import COMMAND_PORT, IDOK, accept, wait_until
from peers import TalkRequest, read_request

CONFERENCE_MODE, CONFERENCE_OPTIONS, BOOK_MENU = 29, 94, 33
HOST_RADIO, JOIN_RADIO = 650, 651
MODERATED_RADIO, UNMODERATED_RADIO = 670, 671
SERVER_ID, SERVER_PASSWORD, SERVER_HANDLE = 743, 741, 742
AUTO_ACCEPT, FOLLOW, WELCOME, COLOURS, ALL_AGES, AUTO_START = 660, 661, 662, 663, 664, 665
BOOK_ADDRESS, BOOK_DIRECT, BOOK_CONNECT = 151, 155, 157

WM_KEYDOWN, WM_COMMAND, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0100, 0x0111, 0x0201, 0x0202
CB_SETCURSEL, CBN_SELENDOK = 0x014E, 9
VK_DOWN = 0x28
BM_GETCHECK, BM_SETCHECK, BM_CLICK = 0x00F0, 0x00F1, 0x00F5

CONF_CLASS = "MirvakConference"
# Slider points inside each region (client coordinates of the 200 x 95 slider).
REGION = {"choose": (70, 20), "private": (70, 70), "remove": (150, 20), "connect": (150, 70),
          "hear": (111, 47), "hide": (40, 80)}


def lparam(x, y):
    return (y << 16) | x


def dialog(host, title, timeout=15):
    dlg = host.find_window("#32770", title, timeout=timeout)
    assert dlg, f"no {title!r} dialog"
    return dlg


def gone(host, hwnd, timeout=10):
    return wait_until(lambda: host.window(hwnd) is None, timeout)


def conference_windows(host):
    return [w for w in host.top_windows() if w.cls == CONF_CLASS and w.visible]


def new_conference(host, before, timeout=20):
    def found():
        now = [w for w in conference_windows(host) if w.hwnd not in before]
        return now[0] if now else None
    win = wait_until(found, timeout)
    assert win, f"no new conference window on {host.name}"
    return win


def open_server_id(host, moderated):
    """Conference Start -> host, Conference Server Start -> the mode: the
    Conference Server ID dialog."""
    host.command(host.main_window().hwnd, CONFERENCE_MODE)
    start = dialog(host, "Conference Start")
    host.click(start, HOST_RADIO)
    host.click(start, IDOK)
    assert gone(host, start)
    mode = dialog(host, "Conference Server Start")
    assert host.send(child(host, mode, MODERATED_RADIO).hwnd, BM_GETCHECK) == 1, "moderated is preset"
    host.click(mode, MODERATED_RADIO if moderated else UNMODERATED_RADIO)
    host.click(mode, IDOK)
    return dialog(host, "Conference Server ID")


def host_through_dialogs(host, moderated):
    """Hosts under the preset server ID (the local identity): the new
    conference window."""
    before = {w.hwnd for w in conference_windows(host)}
    ident = open_server_id(host, moderated)
    host.click(ident, IDOK)
    assert gone(host, ident)
    return new_conference(host, before)


def child(host, parent, control_id=None, cls=None):
    for w in host.children(parent):
        if (control_id is None or w.id == control_id) and (cls is None or w.cls == cls):
            return w
    raise AssertionError(f"no child {control_id} {cls} in {parent}")


def child_texts(host, parent):
    return [w.text for w in host.children(parent)]


def show_controller(host, conference):
    button = child(host, conference.hwnd, cls="ConDCButtons")
    host.post(button.hwnd, WM_LBUTTONDOWN, 1, lparam(50, 30))
    slider = wait_until(lambda: next((w for w in host.top_windows() if w.cls == "MVDCLSlider" and w.visible),
                                     None), 10)
    assert slider, "the controller did not show"
    person_list = next(w for w in host.top_windows() if w.cls == "MVDCPersonList")
    return slider, person_list


def press_region(host, slider, region):
    x, y = REGION[region]
    host.post(slider.hwnd, WM_LBUTTONDOWN, 1, lparam(x, y))
    host.post(slider.hwnd, WM_LBUTTONUP, 0, lparam(x, y))


def type_line(host, conference, text):
    edit = child(host, conference.hwnd, cls="Edit")
    host.type_chars(edit.hwnd, text + "\r")


def join(net, ns, host, conf_user, address, handle, follow=True):
    m = ConfMember(net, ns, host.addr, conf_user, address, handle, follow)
    reply = m.join()
    assert reply.accepted, f"join refused: {reply}"
    return m


# ---------------------------------------------------------------------------------

def test_host_moderated_and_unmoderated_and_join_by_address(program, net, screenshot):
    alice = program("alice")
    bob = program("bob")
    moderated = host_through_dialogs(alice, moderated=True)
    assert moderated.text == "Mirvak [Conference] - Alice"
    texts = child_texts(alice, moderated.hwnd)
    assert "Begin Display" in texts and "Visitors" in texts, texts
    assert "MirvakConfMod" in [w.cls for w in alice.children(moderated.hwnd)]

    # bob joins by address: Conference Start -> join -> the address book in
    # join mode -> a direct connection to alice's conference.
    before = {w.hwnd for w in conference_windows(bob)}
    bob.command(bob.main_window().hwnd, CONFERENCE_MODE)
    start = dialog(bob, "Conference Start")
    assert bob.send(child(bob, start, JOIN_RADIO).hwnd, BM_GETCHECK) == 1, "join is preset"
    bob.click(start, IDOK)
    book = dialog(bob, "Mirvak Book", timeout=20)
    bob.set_item_text(book, BOOK_ADDRESS, f"alice@{alice.addr}")
    bob.send(child(bob, book, BOOK_DIRECT).hwnd, BM_SETCHECK, 1)
    bob.command(book, BOOK_CONNECT)
    joined = new_conference(bob, before, timeout=40)
    # The host's MINF names the conference in the joined window's title.
    assert wait_until(lambda: bob.window(joined.hwnd).text == "Mirvak [Conference] - Alice", 30), \
        bob.window(joined.hwnd).text

    # The host lists bob in its controller.
    slider, person_list = show_controller(alice, moderated)
    screenshot("conference-ui-moderated-host-with-controller")
    press_region(alice, slider, "hide")
    assert wait_until(lambda: not alice.window(slider.hwnd).visible, 10), "the hide region left it shown"

    unmoderated = host_through_dialogs(alice, moderated=False)
    names = [w.cls for w in alice.children(unmoderated.hwnd)]
    assert "MirvakConfMod" not in names and "MirvakConfAud" in names
    assert "Begin Display" not in child_texts(alice, unmoderated.hwnd)
    screenshot("conference-ui-unmoderated-host")


def test_hosting_under_another_local_identity_registers_it_first(program, net):
    with GlobalServer(net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT)) as srv:
        alice = program("alice", start=False, settings={
            "Mirvak": {"DIRECTORY_SERVER": net.TESTER_ADDR},
            "USERS": {"hall@conf.test": "C:\\confid\\"}})
        alice.write_settings({"Mirvak": {"LOCALPASS": "hallpw", "NAME_HANDLE": "Town Hall"}},
                             path="C:\\confid\\MIRVAK.INI")
        alice.start()
        srv.wait_request("REGS", timeout=30)

        before = {w.hwnd for w in conference_windows(alice)}
        ident = open_server_id(alice, moderated=False)
        combo = child(alice, ident, SERVER_ID)
        # The second entry of the list is the added user; choosing it loads
        # its own password and handle.
        alice.send(combo.hwnd, CB_SETCURSEL, 1)
        alice.send(ident, WM_COMMAND, (CBN_SELENDOK << 16) | SERVER_ID, int(combo.hwnd, 16))
        assert alice.dlg_text(ident, SERVER_PASSWORD) == "hallpw"
        assert alice.dlg_text(ident, SERVER_HANDLE) == "Town Hall"
        alice.click(ident, IDOK)
        conf = new_conference(alice, before)
        assert conf.text == "Mirvak [Conference] - Town Hall"
        regs = wait_until(lambda: next((r for r in srv.received("REGS") if r.address == "hall@conf.test"),
                                       None), 20)
        assert regs, srv.received()
        assert regs.password == "hallpw"


def test_server_id_without_at_keeps_the_dialog_and_cancel_starts_nothing(program):
    alice = program("alice")
    ident = open_server_id(alice, moderated=True)
    assert alice.dlg_text(ident, SERVER_ID) == f"alice@{alice.addr}"
    assert alice.dlg_text(ident, SERVER_HANDLE) == "Alice"
    alice.set_item_text(ident, SERVER_ID, "no-at-sign")
    alice.click(ident, IDOK)
    time.sleep(1)
    assert alice.window(ident) is not None, "OK without an @ closed the dialog"
    alice.click(ident, 2)
    assert gone(alice, ident)
    time.sleep(1)
    assert conference_windows(alice) == []


def test_options_are_written_and_marked_conference_starts_with_the_program(program, screenshot):
    alice = program("alice")
    alice.command(alice.main_window().hwnd, CONFERENCE_OPTIONS)
    opts = dialog(alice, "Conference Options")
    checks = {i: alice.send(child(alice, opts, i).hwnd, BM_GETCHECK) for i in
              (AUTO_ACCEPT, FOLLOW, COLOURS, ALL_AGES, AUTO_START)}
    assert checks == {AUTO_ACCEPT: 1, FOLLOW: 1, COLOURS: 1, ALL_AGES: 0, AUTO_START: 0}
    for i in (AUTO_ACCEPT, FOLLOW, ALL_AGES, AUTO_START):
        alice.click(opts, i)
    alice.set_item_text(opts, WELCOME, "Welcome to the test")
    screenshot("conference-ui-options")
    alice.click(opts, IDOK)
    assert gone(alice, opts)

    def keys():
        s = alice.read_settings()
        m = s.get("Mirvak", {})
        return ({k: m.get(k) for k in ("CONF_AUTO_CONNECT", "DISPLAY_FOLLOW", "CONF_AGE", "CONFERENCE_MSG",
                                       "USE_CONF_COLORS")},
                s.get("CONFERENCES", {}))
    want = ({"CONF_AUTO_CONNECT": "0", "DISPLAY_FOLLOW": "0", "CONF_AGE": "1",
             "CONFERENCE_MSG": "Welcome to the test", "USE_CONF_COLORS": "1"},
            {f"alice@{alice.addr}": "1"})
    assert wait_until(lambda: keys() == want, 10), keys()

    # At the next start the marked identity hosts an unmoderated conference.
    assert alice.stop() == 0
    alice.start()
    conf = new_conference(alice, set(), timeout=30)
    assert conf.text == "Mirvak [Conference] - Alice"
    assert "MirvakConfMod" not in [w.cls for w in alice.children(conf.hwnd)]


def test_person_actions_against_scripted_members(program, net):
    alice = program("alice")
    conf = host_through_dialogs(alice, moderated=True)
    m1_host = net.add_host("m1")
    m2_host = net.add_host("m2")
    with join(net, m1_host.ns, alice, "alice", f"ann@{m1_host.addr}", "Ann") as ann, \
            join(net, m2_host.ns, alice, "alice", f"ben@{m2_host.addr}", "Ben") as ben:
        assert ann.wait_word("MINF") and ben.wait_word("MINF")
        assert ann.wait_for(lambda p: p.word == "CADD" and p.member_id == m2_host.addr), "ann not told of ben"
        slider, person_list = show_controller(alice, conf)
        # Both rows listed; the slider points at the first: Ann.  Each
        # action's click is posted to the copy ahead of what tests it (a
        # typed line, a member's line on its socket), so the copy always
        # takes the click first.

        # Private: the host's own lines go to Ann alone, as CPDT.
        press_region(alice, slider, "private")
        type_line(alice, conf, "just for ann")
        p = ann.wait_word("CPDT")
        assert p and p.text == "just for ann" and p.member_id == "0.0.0.0"
        assert ben.quiet_for(2, ("CDAT", "CPDT"))
        # Private again: back to everyone.
        press_region(alice, slider, "private")
        type_line(alice, conf, "to all")
        assert ann.wait_word("CDAT").text == "to all"
        assert ben.wait_word("CDAT").text == "to all"

        # Remove Ann: at a moderated host her lines reach nobody.
        press_region(alice, slider, "remove")
        ann.say("hidden words")
        assert ben.quiet_for(3, ("CDAT",))
        press_region(alice, slider, "remove")  # shown again
        ann.say("visible words")
        p = ben.wait_word("CDAT")
        assert p and p.text == "visible words" and p.member_id == m1_host.addr

        # Choose Ben: only chosen persons' lines are relayed.
        alice.post(person_list.hwnd, WM_KEYDOWN, VK_DOWN, 0)
        press_region(alice, slider, "choose")
        ann.say("not chosen")
        assert ben.quiet_for(3, ("CDAT",))
        ben.say("chosen speaks")
        p = ann.wait_word("CDAT")
        assert p and p.text == "chosen speaks" and p.member_id == m2_host.addr

        # Reset on the button's strip: everyone is heard again.
        button = child(alice, conf.hwnd, cls="ConDCButtons")
        alice.post(button.hwnd, WM_LBUTTONDOWN, 1, lparam(50, 85))
        alice.post(button.hwnd, WM_LBUTTONUP, 0, lparam(50, 85))
        ann.say("after reset")
        assert ben.wait_word("CDAT").text == "after reset"

        # Hear marks only this person; the list shows it (no wire effect).
        press_region(alice, slider, "hear")

        # Direct connect: a chat request goes to Ben's address.
        with net.listen(m2_host.ns, m2_host.addr, COMMAND_PORT) as listener:
            press_region(alice, slider, "connect")
            call = accept(listener, 30)
            assert call, "no chat call to the chosen member"
            with call:
                w, data = read_request(call, timeout=10)
            assert w in ("TALK", "AUTO")
            assert TalkRequest.parse(data).user == "ben"


def test_display_mode_leads_following_members(program, net, screenshot):
    from browser_peers import FakeBrowser
    alice = program("alice", start=False, settings={"Mirvak": {"RUNTIME_FLAGS": "3"}})
    browser = FakeBrowser(alice).start()
    alice.start()
    conf = host_through_dialogs(alice, moderated=True)
    m1_host = net.add_host("m1")
    m2_host = net.add_host("m2")
    with join(net, m1_host.ns, alice, "alice", f"ann@{m1_host.addr}", "Ann", follow=True) as ann, \
            join(net, m2_host.ns, alice, "alice", f"ben@{m2_host.addr}", "Ben", follow=False) as ben:
        assert ann.wait_word("MINF") and ben.wait_word("MINF")
        display = next(w for w in alice.children(conf.hwnd) if w.text == "Begin Display")
        alice.post(display.hwnd, BM_CLICK)
        assert ann.wait_word("DBGN", timeout=20), "the follower got no DBGN"
        first = ann.wait_word("DURL")
        assert first and len(first.data) == 272
        assert wait_until(lambda: alice.window(display.hwnd).text == "End Display", 10)
        assert browser.wait_line("RegisterURLEcho"), browser.lines()

        browser.navigate("http://pages.test/shown")
        p = ann.wait_for(lambda q: q.word == "DURL" and q.field(12, 260) == "http://pages.test/shown", 20)
        assert p, "the new page did not reach the follower"
        screenshot("conference-ui-display-mode")

        alice.post(display.hwnd, BM_CLICK)
        assert ann.wait_word("DEND"), "no DEND"
        assert wait_until(lambda: alice.window(display.hwnd).text == "Begin Display", 10)
        # Who does not follow gets no display packets at all.
        assert ben.quiet_for(1, ("DBGN", "DURL", "DEND"))


def join_scripted_host(bob, net, listener, addr=None):
    """bob joins the conference of the scripted host listening at addr (the
    tester by default) by address (Conference Start -> join -> the book,
    direct): the host."""
    before = {w.hwnd for w in conference_windows(bob)}
    bob.command(bob.main_window().hwnd, CONFERENCE_MODE)
    start = dialog(bob, "Conference Start")
    bob.click(start, IDOK)
    book = dialog(bob, "Mirvak Book", timeout=20)
    bob.set_item_text(book, BOOK_ADDRESS, f"conf@{addr or net.TESTER_ADDR}")
    bob.send(child(bob, book, BOOK_DIRECT).hwnd, BM_SETCHECK, 1)
    bob.command(book, BOOK_CONNECT)
    host = ConfHost(listener)
    assert host.conf_user == "conf" and host.joiner == f"bob@{bob.addr}"
    return host, new_conference(bob, before, timeout=30)


TBCMD_PEER_CONFERENCE = 505


def test_a_peers_conference_is_joined_only_when_this_copy_asked(program, net):
    """An RCNF that no GCNF asked for opens no conference and connects to
    nobody, however often it comes; the peer bar's Conference button asks,
    and the answer joins the host it names, once."""
    from peers import rcnf_record
    from test_callee import accepted_chat, keeps_answering
    bob = program("bob")
    carol = accepted_chat(net, bob, 0x0C0F0C0F)
    remote = next(w.hwnd for w in bob.children(bob.main_window().hwnd) if w.cls == "MirvakRemote")
    offer = rcnf_record(f"conf@{net.TESTER_ADDR}", net.TESTER_ADDR)
    with net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT) as listener:
        listener.settimeout(0)
        for _ in range(3):
            carol.send_record(offer)
        keeps_answering(carol, 1)
        assert conference_windows(bob) == []
        bob.command(remote, TBCMD_PEER_CONFERENCE)
        carol.wait_for(lambda r: any(x.word == "GCNF" for x in r.records), 15)
        carol.send_record(offer)
        listener.settimeout(None)
        host = ConfHost(listener)
        assert host.conf_user == "conf" and host.joiner == f"bob@{bob.addr}"
        new_conference(bob, set(), timeout=30)
        # Answered: the same record again joins nothing more.
        listener.settimeout(0)
        carol.send_record(offer)
        keeps_answering(carol, 2)
        assert len(conference_windows(bob)) == 1
        try:
            listener.accept()[0].close()
            joined_again = True
        except BlockingIOError:
            joined_again = False
        assert not joined_again, "an unasked RCNF joined a conference"
        host.close()
    carol.close()


def test_member_person_actions_and_display_follow_a_scripted_host(program, net, screenshot):
    from browser_peers import FakeBrowser, open_url_item
    bob = program("bob", start=False, settings={"Mirvak": {"RUNTIME_FLAGS": "3"}})
    browser = FakeBrowser(bob).start()
    bob.start()
    mia = net.add_host("mia")
    with net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT) as listener:
        host, conf = join_scripted_host(bob, net, listener)
        assert host.follows == 1
        host.admit(minf_packet("Hosty", "conf", net.TESTER_ADDR, unmoderated=True),
                   cadd_packet(mia.addr, "Mia", "mia", mia.addr))
        assert wait_until(lambda: bob.window(conf.hwnd).text == "Mirvak [Conference] - Hosty", 20)
        slider, person_list = show_controller(bob, conf)
        screenshot("conference-ui-member-controller")

        # The host is listed first: a private line to it is CPRV with id 0.
        press_region(bob, slider, "private")
        p = host.wait_word("CPRV")
        assert p and p.member_id == "0.0.0.0"
        # Mia next: CPRV names her; choosing her ends the private line.
        bob.post(person_list.hwnd, WM_KEYDOWN, VK_DOWN, 0)
        press_region(bob, slider, "private")
        p = host.wait_word("CPRV")
        assert p and p.member_id == mia.addr
        press_region(bob, slider, "choose")
        assert host.wait_word("CNPV"), "choosing the private person did not end the private line"

        # Direct connect: a chat call to Mia's address as the host saw it.
        with net.listen(mia.ns, mia.addr, COMMAND_PORT) as mia_port:
            press_region(bob, slider, "connect")
            call = accept(mia_port, 30)
            assert call, "no chat call to the member"
            with call:
                w, data = read_request(call, timeout=10)
            assert w in ("TALK", "AUTO") and TalkRequest.parse(data).user == "mia"

        # Display mode: DBGN reaches the browser, the URLs follow it.
        host.send(packet("DBGN"))
        host.send(durl_packet("http://display.test/first"))
        assert browser.wait_line("OpenURL", open_url_item("http://display.test/first"), timeout=20), \
            browser.lines()
        host.send(packet("DEND"))
        host.send(durl_packet("http://display.test/after-end"))
        time.sleep(2)
        assert open_url_item("http://display.test/after-end") not in browser.texts("OpenURL")
        host.close()


LOCATE_QUESTION = "The application could not be found.  Do you want to browse for it?"


def boxes_saying(host, text):
    """The visible message boxes whose text is text."""
    return [w for w in host.top_windows() if w.cls == "#32770" and w.visible and
            any(c.id == 0xFFFF and c.text == text for c in host.children(w.hwnd))]


def test_a_burst_of_display_starts_asks_once_and_a_failed_start_frees_the_browser(program, net, screenshot):
    from browser_peers import FakeBrowser, open_url_item
    missing = r"C:\nowhere\NETSCAPE.EXE"
    bob = program("bob", settings={"Mirvak": {"RUNTIME_FLAGS": "3", "BROWSE_DIR": missing}})
    other = net.add_host("h2")
    with net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT) as first_port, \
            net.listen(other.ns, other.addr, COMMAND_PORT) as second_port:
        first, conf = join_scripted_host(bob, net, first_port)
        first.admit(minf_packet("One", "conf", net.TESTER_ADDR))
        assert wait_until(lambda: bob.window(conf.hwnd).text == "Mirvak [Conference] - One", 20)

        # A burst of DBGNs while the browser is missing: one question, not
        # one inside another; the rest of the burst is read meanwhile.
        first.send(packet("DBGN") * 30)
        assert wait_until(lambda: boxes_saying(bob, LOCATE_QUESTION), 20), "no question"
        time.sleep(2)
        assert len(boxes_saying(bob, LOCATE_QUESTION)) == 1
        # The conference keeps answering its keep-alive under the box.
        first.send(packet("QCON"))
        assert first.wait_word("QAFR"), "no keep-alive answer under the box"
        screenshot("conference-ui-display-burst")
        assert bob.msgbox(timeout=10, press=7).text == LOCATE_QUESTION
        assert bob.msgbox(timeout=10, press=IDOK).text == f"'{missing}' could not be found."
        assert bob.msgbox(timeout=3, stretch=False) is None, "the burst started the browser again"

        # The start failed: another host's display mode is taken.  The user
        # has started a browser meanwhile; only web pages reach it.
        second, conf2 = join_scripted_host(bob, net, second_port, addr=other.addr)
        second.admit(minf_packet("Two", "conf", other.addr))
        assert wait_until(lambda: bob.window(conf2.hwnd).text == "Mirvak [Conference] - Two", 20)
        browser = FakeBrowser(bob).start()
        second.send(packet("DBGN"))
        for url in ("file:///C:/windows/win.ini", "javascript:alert(1)", "mirvak:conference:x@y",
                    'http://x/"," -evil', "http://192.0.2.2/shown.htm"):
            second.send(durl_packet(url))
        assert browser.wait_line("OpenURL", open_url_item("http://192.0.2.2/shown.htm"), timeout=20), \
            browser.lines()
        # The quote marks are encoded, so that none ends the item's field.
        assert browser.texts("OpenURL") == [open_url_item("http://x/%22,%22%20-evil"),
                                            open_url_item("http://192.0.2.2/shown.htm")]
        first.close()
        second.close()


def test_the_url_echo_stays_while_the_cruise_or_the_display_needs_it(program, net):
    from browser_peers import FakeBrowser, parse_webn, records_of, wait_peer, wait_word
    from peers import build_port
    from test_browser import call_in, wait_status
    IDM_LAUNCH_CRUISE, IDM_STOP_CRUISE = 61, 62
    alice = program("alice", start=False,
                    settings={"Mirvak": {"RUNTIME_FLAGS": "3", "WEB_HOST": "http://192.0.2.2/maker/"}})
    browser = FakeBrowser(alice).start()
    alice.start()
    main = alice.main_window().hwnd
    conf = host_through_dialogs(alice, moderated=True)
    m1 = net.add_host("m1")
    with join(net, m1.ns, alice, "alice", f"ann@{m1.addr}", "Ann", follow=True) as ann:
        assert ann.wait_word("MINF")
        carol = call_in(net, alice, 0x05050505, "carol")
        display = next(w for w in alice.children(conf.hwnd) if w.text == "Begin Display")
        alice.post(display.hwnd, BM_CLICK)
        assert ann.wait_word("DBGN", timeout=20), "no DBGN"
        assert wait_until(lambda: alice.window(display.hwnd).text == "End Display", 10)

        def cruise(count):
            alice.command(main, IDM_LAUNCH_CRUISE)
            cruise_id, _ = parse_webn(wait_word(alice, carol, "WEBN", count).data)
            carol.send_record(build_port(cruise_id, 0))
            wait_status(alice, "Cruise accepted by remote host.")

        # The cruise stops while the display runs: the display keeps the echo.
        cruise(1)
        alice.command(main, IDM_STOP_CRUISE)
        assert wait_word(alice, carol, "NOWB")
        browser.navigate("http://pages.test/after-the-cruise")
        assert ann.wait_for(lambda q: q.word == "DURL" and q.field(12, 260) == "http://pages.test/after-the-cruise",
                            20), "the display lost the echo with the cruise"
        # The display ends while a cruise runs: the cruise keeps it.
        cruise(2)
        alice.post(display.hwnd, BM_CLICK)
        assert ann.wait_word("DEND", timeout=20)
        browser.navigate("http://pages.test/cruising-on")
        wait_peer(alice, carol, lambda r: any(parse_webn(x.data)[1] == "http://pages.test/cruising-on"
                                              for x in records_of(carol, "WEBN")), timeout=20)
        assert browser.texts("UnRegisterURLEcho") == []
        # Neither is left: the echo goes.
        alice.command(main, IDM_STOP_CRUISE)
        assert browser.wait_line("UnRegisterURLEcho"), browser.lines()
        carol.close()

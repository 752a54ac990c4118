"""Speech and macros in the running program, with the stand-in speech engine
beside it (it logs each phrase it starts, with font, pitch and speed):
a peer's text spoken sentence by sentence, macros defined in their dialog,
played as typed text and as spoken macros to scripted peers of both
protocol generations and to a second copy, hostile spoken-macro records,
and the speech settings dialog with its pitch-and-speed picker."""

import struct

from harness import COMMAND_PORT, wait_until
from peers import ChatPeer, TalkRequest, length_record, read_reply
from speech_peers import mspk_record, one_phrase_at_a_time, spoken, spoken_texts, wait_spoken, engine_events
from test_chat_connection import answer_yes, call_by_dialog, chat_windows

LOCAL_CLASS, PANE_CLASS = "MirvakLocal", "MirvakRmtTxt"
OK, CANCEL = 1, 2
HEAR_ALL, SPEECH_SETTINGS, MACRO_DEFINITION, SAY_MACROS = 508, 96, 98, 99
MACRO_KEYS, MACRO_TEXT, MACRO_LABEL, MACRO_ALLOW = 750, 751, 752, 6524
FONT_LIST = 1000
WM_KEYDOWN, WM_COMMAND, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x100, 0x111, 0x201, 0x202
LB_SETCURSEL, LBN_SELCHANGE, CB_SETCURSEL = 0x186, 1, 0x14E
VK_F1 = 0x70
FONTS = {"Edwin, adult male": "EM32_1K8", "Fiona, adult female": "EF32_1K8"}


def start(program, name, *args, speed="20", **kw):
    """A copy whose engine takes `speed` ms a character for each phrase."""
    host = program(name, start=False, **kw)
    host.env["FBVSPCH_MS_PER_CHAR"] = speed
    host.start(*args)
    return host, host.main_window()


def call(net, host, conn_id, caller, version=3005):
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}", version=version)
    sock.sendall(request.build())
    answer_yes(host)
    reply = read_reply(sock, timeout=15)
    assert reply.accepted and reply.request_id == conn_id, reply
    return ChatPeer(sock)


def local_pane(host, main):
    return next(w for w in host.children(main.hwnd) if w.cls == LOCAL_CLASS)


def press_function_key(host, main, n):
    host.post(local_pane(host, main).hwnd, WM_KEYDOWN, VK_F1 + n - 1, 1)


def child(host, dialog, control_id):
    return next(w for w in host.children(dialog) if w.id == control_id)


def define_macro(host, main, key, label, text, allow=None, shot=None):
    """Fills one key in the Macro Definition dialog and presses OK; shot(name)
    takes a picture of it first."""
    host.command(main.hwnd, MACRO_DEFINITION)
    dialog = host.find_window("#32770", "Macro Definition", timeout=15)
    assert dialog, "no Macro Definition dialog"
    keys = child(host, dialog, MACRO_KEYS)
    host.send(keys.hwnd, LB_SETCURSEL, key - 1, 0)
    host.send(dialog, WM_COMMAND, (LBN_SELCHANGE << 16) | MACRO_KEYS, int(keys.hwnd, 16))
    host.set_item_text(dialog, MACRO_LABEL, label)
    host.set_item_text(dialog, MACRO_TEXT, text)
    if allow is not None and allow != (host.send(child(host, dialog, MACRO_ALLOW).hwnd, 0xF0) == 1):
        host.click(dialog, MACRO_ALLOW)
    if shot:
        shot("macro-definition")
    host.command(dialog, OK)
    assert wait_until(lambda: not host.find_window("#32770", "Macro Definition"), 10)


def test_a_peers_text_is_spoken_sentence_by_sentence_once_heard(program, net):
    alice, main = start(program, "alice", speed="40", settings={"Mirvak": {"WINDOW": "0 0 1000 500 1"}})
    carol = call(net, alice, 0x0101, "carol")
    carol.send_text("Not heard at all.\r")
    pane = wait_until(lambda: next((w for w in alice.children(chat_windows(alice, main)[0].hwnd)
                                    if w.cls == PANE_CLASS), None), 10)
    assert wait_until(lambda: alice.text(pane.hwnd).startswith("Not heard at all."), 10)

    alice.command(main.hwnd, HEAR_ALL)
    # One line each: a line the pane wraps also ends a sentence.
    carol.send_text("Hello there.\rHow are you?\rbrb lol\r")
    texts = wait_spoken(alice, 3)
    assert [t.split() for t in texts] == [["hello", "there."], ["how", "are", "you"], ["brb,lol"]], texts
    assert texts[1].endswith("you  "), "the question mark of a bare 'you?' goes"
    assert one_phrase_at_a_time(alice), engine_events(alice)
    assert {(s[0], s[1], s[2]) for s in spoken(alice)} == {("EM32_1K8", 5, 6)}


def test_macros_are_defined_saved_and_played_to_peers_of_both_generations(program, net, screenshot):
    alice, main = start(program, "alice", settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    define_macro(alice, main, 2, "Hi", "Hello\r\nBye", shot=screenshot)
    assert wait_until(lambda: alice.read_settings().get("MACROS", {}).get("F2") == "1;Hi;Hello\\r\\nBye", 10), \
        alice.read_settings().get("MACROS")

    carol = call(net, alice, 0x0201, "carol")
    dave = call(net, alice, 0x0202, "dave", version=3003)
    for peer in (carol, dave):   # the records of the call itself
        peer.receive(1.0)

    # Typed: both peers get the keys, Enter as CR alone.
    press_function_key(alice, main, 2)
    assert carol.wait_for(lambda r: r.text.endswith(b"Hello\rBye"))
    assert dave.wait_for(lambda r: r.text.endswith(b"Hello\rBye"))
    # The Macros menu's item of F2 does the same.
    alice.command(main.hwnd, 4001)
    assert carol.wait_for(lambda r: r.text.endswith(b"Hello\rBye" * 2))
    assert dave.wait_for(lambda r: r.text.endswith(b"Hello\rBye" * 2))
    assert spoken_texts(alice) == []

    # Said: the newer peer gets one record with CR LF, the older one typed text.
    alice.command(main.hwnd, SAY_MACROS)
    before = len(carol.reader.records)
    press_function_key(alice, main, 2)
    record = carol.wait_for(lambda r: len(r.records) > before and r.records[-1])
    assert record.data == b"MSPK" + struct.pack("<I", 18) + b"Hello\r\nBye"
    assert dave.wait_for(lambda r: r.text.endswith(b"Hello\rBye" * 3))
    assert carol.reader.text.count(b"Hello") == 2
    assert wait_spoken(alice, 1) == ["hello  bye "]

    # An undefined key does nothing at all.
    press_function_key(alice, main, 7)
    carol.receive(1.0)
    assert len(carol.reader.records) == before + 1 and carol.reader.text.count(b"Hello") == 2


def test_a_spoken_macro_is_said_at_the_receiving_copy_or_typed_when_not_allowed(program, net):
    bob, bob_main = start(program, "bob", settings={"Mirvak": {"WINDOW": "640 0 620 420 1"}})
    bob_address = f"bob@{bob.addr}"
    alice, alice_main = start(program, "alice", bob_address, settings={
        "Mirvak": {"WINDOW": "0 0 620 420 1"}, "MACROS": {"F1": "1;Night;Good night;; sleep well"}})
    call_by_dialog(alice, bob_address)
    answer_yes(bob)
    bob_chat = wait_until(lambda: chat_windows(bob, bob_main) or None, 15)[0]
    assert wait_until(lambda: chat_windows(alice, alice_main), 15)

    alice.command(alice_main.hwnd, SAY_MACROS)
    press_function_key(alice, alice_main, 1)
    assert wait_spoken(bob, 1) == ["good night; sleep well "]
    assert wait_spoken(alice, 1) == ["good night; sleep well "]
    pane = next(w for w in bob.children(bob_chat.hwnd) if w.cls == PANE_CLASS)
    assert bob.text(pane.hwnd) == ""

    # Bob turns spoken macros from others off: the next one shows as typed.
    define_macro(bob, bob_main, 3, "", "", allow=False)
    assert bob.read_settings()["Mirvak"]["ALLOW_MACRO_SPEAK"] == "0"
    press_function_key(alice, alice_main, 1)
    assert wait_until(lambda: bob.text(pane.hwnd) == "Good night; sleep well", 10), bob.text(pane.hwnd)
    assert len(spoken_texts(bob)) == 1


def test_hostile_spoken_macro_records_are_read_within_their_bounds(program, net):
    alice, main = start(program, "alice", speed="1")
    carol = call(net, alice, 0x0301, "carol")
    carol.receive(1.0)
    longest = ("word " * 93)[:464]
    carol.send_raw(b"\xff\x02" + mspk_record(""))                      # nothing to say
    carol.send_raw(b"\xff\x02" + mspk_record(b"", stated=4))            # shorter than its header
    carol.send_raw(b"\xff\x02" + mspk_record(b"", stated=0xFFFFFFFF))   # negative: ends at its header
    carol.send_raw(b"\xff\x02" + mspk_record("a" * 2000))                # longer than any record kept
    carol.send_raw(b"\xff\x02" + mspk_record(longest))                  # the longest kept
    carol.send_raw(b"\xff\x02" + mspk_record(b"abc\x00def"))            # a NUL ends the text
    carol.send_raw(b"\xff\x02" + mspk_record("Still here"))
    texts = wait_spoken(alice, 3)
    assert texts == [longest.strip() + " ", "abc ", "still here "], texts
    assert len(chat_windows(alice, main)) == 1
    carol.send_text("after")
    chat = chat_windows(alice, main)[0]
    pane = next(w for w in alice.children(chat.hwnd) if w.cls == PANE_CLASS)
    assert wait_until(lambda: alice.text(pane.hwnd).endswith("after"), 10), alice.text(pane.hwnd)


def test_speech_settings_pick_pitch_speed_and_font_and_are_kept(program, net, screenshot):
    alice, main = start(program, "alice", settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    alice.command(main.hwnd, SPEECH_SETTINGS)
    dialog = alice.find_window("#32770", "Configure Text-to-Speech", timeout=15)
    assert dialog, "no speech settings dialog"
    graph = next(w for w in alice.children(dialog) if w.cls == "xyGraph")
    fonts = child(alice, dialog, FONT_LIST)
    assert alice.text(fonts.hwnd) in FONTS
    width, height = graph.client_rect[2] - graph.client_rect[0], graph.client_rect[3] - graph.client_rect[1]
    right, bottom = width - 7, height - 25
    alice.post(graph.hwnd, WM_LBUTTONDOWN, 1, (bottom << 16) | right)
    alice.post(graph.hwnd, WM_LBUTTONUP, 0, (bottom << 16) | right)
    assert wait_spoken(alice, 1) == ["mirvak robot voice "]
    assert spoken(alice)[0][1:3] == (15, 0)
    alice.post(graph.hwnd, WM_LBUTTONDOWN, 1, (bottom << 16) | (right + 1))   # outside the plot
    # The font that is not the default, wherever the registry lists it.
    for index in (1, 0):
        alice.send(fonts.hwnd, CB_SETCURSEL, index, 0)
        chosen = FONTS[alice.text(fonts.hwnd)]
        if chosen != "EM32_1K8":
            break
    assert chosen == "EF32_1K8"
    screenshot("speech-settings")
    alice.command(dialog, OK)
    assert wait_until(lambda: not alice.find_window("#32770", "Configure Text-to-Speech"), 10)
    assert len(spoken(alice)) == 1
    keys = alice.read_settings()["Mirvak"]
    assert (keys["T2S_PITCH"], keys["T2S_SPEED"], keys["T2S_FONT32"]) == ("15", "0", chosen)
    assert ("CHANGE", chosen) in engine_events(alice)

    # The next run opens the engine with the stored font.
    alice.stop()
    second = alice.start()
    alice.main_window()
    assert wait_until(lambda: [e for e in engine_events(alice) if e[0] == "OPEN"][-1:] == [("OPEN", chosen)], 10), \
        engine_events(alice)

    # An engine that cannot be opened leaves speech unavailable; the menu says so.
    assert alice.stop(second) == 0
    alice.env["FBVSPCH_FAIL"] = "open"
    alice.start()
    main = alice.main_window()
    alice.command(main.hwnd, SPEECH_SETTINGS)
    box = alice.msgbox(timeout=10, press=OK)
    assert box and box.caption == "T2S Error"
    assert box.text == "Text-To-Speech has encountered an error.  You need to reboot or re-install Mirvak."

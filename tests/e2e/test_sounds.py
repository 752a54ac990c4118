"""Sound effects of real copies: SOND records exchanged with a scripted peer
byte for byte and heard on the copy's sound device, two copies hearing the
same sound, the alert of an incoming call, the SnapSound panel, and the
sound menu's Rename and Remove."""

import importlib.util
import struct
from pathlib import Path

from audio import enable_audio, rms, samples16
from harness import wait_until
from peers import ChatPeer, TalkRequest, query_record, read_reply
from harness import COMMAND_PORT
from transfer_peers import answer_file_request, send_data, xfer_record

WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP = 0x100, 0x201, 0x202, 0x205
VK_RETURN, VK_END, VK_HOME, VK_DOWN, VK_ESCAPE = 0x0D, 0x23, 0x24, 0x28, 0x1B
IDM_SOUNDS = 81
OK = 1
RENAME_NEW = 1011

# The shipped sounds, from the script that makes them: what a copy plays.
_spec = importlib.util.spec_from_file_location(
    "sound_art", Path(__file__).resolve().parents[2] / "scripts" / "art" / "sounds.py")
sound_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sound_art)
SOUNDS = sound_art.sounds()


def pcm_bytes(name):
    """The 16-bit samples of a shipped sound, as the device receives them."""
    return 2 * len(SOUNDS[name])


def wav_file(seconds, freq):
    """A WAV file of a tone of our own, unlike every shipped sound."""
    return sound_art.wav(sound_art.tone(freq, freq, seconds))


def sond_builtin(index, gender):
    return b"SOND" + struct.pack("<HBB", 0, index, gender) + bytes(12)


def sond_user(name):
    raw = name.encode()[:14]
    return b"SOND" + struct.pack("<H", 1) + raw + bytes(14 - len(raw))


def call(net, host, conn_id, caller):
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    sock.sendall(TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=caller.title(),
                             address=f"{caller}@{net.TESTER_ADDR}").build())
    host.answer_chat_request()
    reply = read_reply(sock, timeout=30)
    assert reply.accepted, reply
    peer = ChatPeer(sock)
    peer.wait_for(lambda r: len(r.records) >= 4, 10)
    return peer


def nth_sond(peer, n, timeout=10):
    """The n-th SOND (from 0) the peer has received."""
    return peer.wait_for(lambda r: (lambda s: s[n] if len(s) > n else None)(
        [x for x in r.records if x.word == "SOND"]), timeout).data


def open_panel(host):
    main = host.main_window()
    host.command(main.hwnd, IDM_SOUNDS)
    panel = host.find_window("MVKTSoundList", timeout=10)
    assert panel, "no SnapSound list"
    return panel


def press(host, window, *keys):
    for key in keys:
        host.send(window, WM_KEYDOWN, key, 0)


def heard(audio, nbytes, timeout=15):
    """Waits until the device got one sound of that many bytes.  A sound
    server running late on a busy machine pads its last period with
    silence: a tail of zeros after the sound is not part of it."""
    def whole(d):
        return len(d) >= nbytes and not any(d[nbytes:])
    data = audio.wait_playback(whole, timeout)
    assert whole(data), (len(data), nbytes)
    data = data[:nbytes]
    assert rms(samples16(data)) > 500, "silence"
    return data


def sound_host(program, name, settings=None, *args):
    host = program(name, start=False, settings=settings)
    audio = enable_audio(host)
    host.start(*args)
    return host, audio


def test_sond_scripted_peer(program, net):
    alice, audio = sound_host(program, "alice", {
        "Mirvak": {"SOUND_GNDR": "1", "SOUND_PLAY": "1", "SOUNDS_DIR": "C:\\snd", "SOUND_COUNT": "2"},
        "SOUNDS": {"Hello": "HELLO.WAV", "Far": "C:\\far\\FAR.WAV"}})
    snd = alice.cpath("C:\\snd")
    snd.mkdir(parents=True, exist_ok=True)
    far = alice.cpath("C:\\far")
    far.mkdir(parents=True, exist_ok=True)
    hello, decoy, farwav = wav_file(0.21, 500), wav_file(0.37, 700), wav_file(0.13, 900)
    (snd / "HELLO.WAV").write_bytes(hello)
    (snd / "X.WAV").write_bytes(hello)
    alice.cpath("C:\\X.WAV").write_bytes(decoy)
    (far / "FAR.WAV").write_bytes(farwav)
    carol = call(net, alice, 0x51, "carol")
    data_bytes = lambda wav: len(wav) - 44

    # Sent from the panel: Hi in the sender's female voice, heard here too.
    panel = open_panel(alice)
    press(alice, panel, VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN)
    assert nth_sond(carol, 0) == sond_builtin(4, 1)
    heard(audio, pcm_bytes("HI_F.WAV"))
    # A user sound with a full path: the peer gets its base name only.
    press(alice, panel, VK_END, VK_RETURN)
    assert nth_sond(carol, 1) == sond_user("FAR.WAV")
    heard(audio, data_bytes(farwav))

    # Received: the gender picks the variant where one exists.
    for record, nbytes in [(sond_builtin(5, 1), pcm_bytes("LAUGH.WAV")),
                           (sond_builtin(2, 1), pcm_bytes("BYE_F.WAV")),
                           (sond_builtin(9, 0), pcm_bytes("LOON.WAV")),  # no such index: the alert
                           (sond_user("HELLO.WAV"), data_bytes(hello)),
                           # Paths are cut to base names inside the sound directory.
                           (sond_user("..\\..\\X.WAV"), data_bytes(hello)),
                           (sond_user("C:\\X.WAV"), data_bytes(hello))]:
        carol.send_record(sond_builtin(0, 0))  # a different sound first: every test hears a fresh open
        heard(audio, pcm_bytes("APPLAUSE.WAV"))
        carol.send_record(record)
        heard(audio, nbytes)
    # The connection lives on.
    carol.send_record(query_record("QCON"))
    assert carol.wait_record("QAFR")
    carol.close()


def test_received_names_play_only_wave_files_and_never_devices(program, net):
    """A received user sound plays only when its name ends in .WAV and
    names no device (CON, NUL, COM1 ... with or without extension): a
    file of another name is not played even when it is there."""
    alice, audio = sound_host(program, "alice", {"Mirvak": {"SOUNDS_DIR": "C:\\snd"}})
    snd = alice.cpath("C:\\snd")
    snd.mkdir(parents=True, exist_ok=True)
    files = {"HELLO.TXT": 0.31, "HELLO": 0.29, "AUX.WAV": 0.27, "COM1.WAV": 0.23}
    for name, seconds in files.items():
        (snd / name).write_bytes(wav_file(seconds, 600))
    carol = call(net, alice, 0x53, "carol")
    answers = 0
    for name in ("HELLO.TXT", "HELLO", "AUX.WAV", "COM1.WAV", "CON", "nul.wav", "LPT1"):
        carol.send_record(sond_builtin(0, 0))
        heard(audio, pcm_bytes("APPLAUSE.WAV"))
        carol.send_record(sond_user(name))
        carol.send_record(query_record("QCON"))
        answers += 1
        carol.wait_for(lambda r: len([x for x in r.records if x.word == "QAFR"]) >= answers, 10)
        # The file of that name never reaches the device.
        size = len(wav_file(files.get(name, 0.5), 600)) - 44
        played = audio.wait_playback(lambda d: len(d) == size, 1.5)
        assert len(played) != size, name
    carol.close()


def test_sound_ids_longer_than_their_share_of_the_key_list_play_and_are_sent(program, net):
    """SOUND_COUNT x 30 bytes would hold none of these Sound IDs whole (the
    installation takes up to 63 characters): each still plays here and goes
    to peers under its file's name."""
    long_ids = {"An installed sound whose Sound ID runs past thirty": "HELLO.WAV",
                "And a second one, also far longer than 29 letters": "BYE2.WAV"}
    alice, audio = sound_host(program, "alice", {"Mirvak": {"SOUNDS_DIR": "C:\\snd", "SOUND_COUNT": "2"},
                                                 "SOUNDS": long_ids})
    snd = alice.cpath("C:\\snd")
    snd.mkdir(parents=True, exist_ok=True)
    hello, bye = wav_file(0.21, 500), wav_file(0.17, 800)
    (snd / "HELLO.WAV").write_bytes(hello)
    (snd / "BYE2.WAV").write_bytes(bye)
    carol = call(net, alice, 0x54, "carol")
    panel = open_panel(alice)
    press(alice, panel, VK_END, VK_RETURN)
    assert nth_sond(carol, 0) == sond_user("BYE2.WAV")
    heard(audio, len(bye) - 44)
    press(alice, panel, VK_END, 0x26, VK_RETURN)  # VK_UP: the first of the two
    assert nth_sond(carol, 1) == sond_user("HELLO.WAV")
    heard(audio, len(hello) - 44)
    carol.close()


def test_sound_play_off(program, net):
    alice, audio = sound_host(program, "alice", {"Mirvak": {"SOUND_PLAY": "0"}})
    carol = call(net, alice, 0x52, "carol")
    before = audio.playback()
    panel = open_panel(alice)
    press(alice, panel, VK_HOME, VK_RETURN)
    assert carol.wait_record("SOND").data == sond_builtin(0, 0)
    carol.send_record(sond_builtin(1, 0))
    carol.send_record(query_record("QCON"))
    assert carol.wait_record("QAFR")
    assert audio.playback() == before
    carol.close()


def pcm_of(name):
    return b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in SOUNDS[name])


def test_alert_on_call(program, net):
    alice, audio = sound_host(program, "alice")
    carol = call(net, alice, 0x53, "carol")
    # The alert wave is played to its end first; the chat-request sound
    # that follows opens the device again, so it is what the device holds.
    chatreq = pcm_of("CHATREQ.WAV")
    data = audio.wait_playback(lambda d: d == chatreq, 15)
    assert data == chatreq, len(data)
    # Any other request sounds the alert wave alone: a private chat request.
    carol.send_record(b"PRIV" + (0x0A0B0C0D).to_bytes(4, "big"))
    loon = pcm_of("LOON.WAV")
    data = audio.wait_playback(lambda d: d == loon, 15)
    assert data == loon, len(data)
    dialog = alice.find_window("#32770", timeout=15)
    assert dialog, "no private chat request"
    alice.click(dialog, 603)
    alice.command(dialog, OK)
    carol.close()


def two_copies(program, net):
    bob, bob_audio = sound_host(program, "bob", {"Mirvak": {"WINDOW": "640 0 620 420 1"}})
    address = f"bob@{bob.addr}"
    alice, alice_audio = sound_host(program, "alice", {"Mirvak": {"WINDOW": "0 0 620 420 1", "SOUND_GNDR": "1"}},
                                    address)
    alice.msgbox(timeout=15, press=OK)
    dialog = alice.find_window("#32770", "Chat Connection", timeout=20)
    assert dialog
    alice.set_item_text(dialog, 121, address)
    alice.click(dialog, 123)
    alice.command(dialog, OK)
    bob.answer_chat_request()
    for host in (alice, bob):
        main = host.main_window().hwnd
        assert wait_until(lambda: [w for w in host.children(main) if w.cls == "MirvakRemote"], 15)
    return alice, alice_audio, bob, bob_audio


def test_two_copies_hear(program, net, screenshot):
    alice, alice_audio, bob, bob_audio = two_copies(program, net)
    panel = open_panel(alice)
    screenshot("snapsound-panel")
    press(alice, panel, VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN)  # Cool, female voice
    heard(alice_audio, pcm_bytes("COOL_F.WAV"))
    heard(bob_audio, pcm_bytes("COOL_F.WAV"))
    # And back: bob's Boo at both ends, sent with the slider's play button.
    panel_b = open_panel(bob)
    press(bob, panel_b, VK_HOME, VK_DOWN)
    slider = bob.find_window("MVKTLSlider", timeout=5)
    assert slider
    bob.send(slider, WM_LBUTTONDOWN, 1, (34 << 16) | 120)
    bob.send(slider, WM_LBUTTONUP, 0, (34 << 16) | 120)
    heard(bob_audio, pcm_bytes("BOO.WAV"))
    heard(alice_audio, pcm_bytes("BOO.WAV"))


def test_menu_rename_remove(program, net, screenshot):
    sounds = {f"S{i}": f"S{i}.WAV" for i in range(1, 8)}
    sounds["S6"] = "C:\\" + "d" * 120 + "\\SIX.WAV"
    alice = program("alice", settings={"Mirvak": {"SOUND_COUNT": "7"}, "SOUNDS": sounds})
    panel = open_panel(alice)
    # Row 13 is S5; the list's rows are 14 pixels from its top.
    press(alice, panel, VK_HOME)
    alice.post(panel, WM_RBUTTONUP, 0, (12 * 14 + 5) << 16 | 20)
    menu = wait_until(lambda: next((w.hwnd for w in alice.windows(all=True)
                                    if w.cls == "MVKTPopMenu" and w.visible), None), 10)
    assert menu, "no sound menu"
    screenshot("snapsound-menu")
    alice.post(menu, WM_LBUTTONUP, 0, (55 << 16) | 50)  # Rename
    dialog = alice.find_window("#32770", "Rename a Mirvak Sound", timeout=10)
    assert dialog
    assert alice.dlg_text(dialog, 1010) == "S5"
    # A name the settings file would cut at its '=' is refused; the dialog stays.
    alice.set_item_text(dialog, RENAME_NEW, "Fi=fth")
    alice.command(dialog, OK)
    assert alice.find_window("#32770", "Rename a Mirvak Sound", timeout=2, stretch=False) == dialog
    alice.set_item_text(dialog, RENAME_NEW, "Fifth")
    alice.command(dialog, OK)
    assert wait_until(lambda: list(alice.read_settings().get("SOUNDS", {}).keys()) ==
                      ["S1", "S2", "S3", "S4", "Fifth", "S6", "S7"], 10), alice.read_settings().get("SOUNDS")
    settings = alice.read_settings()
    assert settings["SOUNDS"]["S6"] == sounds["S6"]
    assert settings["Mirvak"]["SOUND_COUNT"] == "7"

    alice.post(panel, WM_RBUTTONUP, 0, (12 * 14 + 5) << 16 | 20)
    assert wait_until(lambda: alice.window(menu).visible, 5)
    alice.post(menu, WM_LBUTTONUP, 0, (80 << 16) | 50)  # Remove
    dialog = alice.find_window("#32770", "Confirm Mirvak Sound Remove", timeout=10)
    assert dialog
    alice.command(dialog, OK)

    def removed():
        # A read may catch the file while it is rewritten: wait for it whole.
        st = alice.read_settings()
        return "S6" in st.get("SOUNDS", {}) and "Fifth" not in st["SOUNDS"] and \
            st.get("Mirvak", {}).get("SOUND_COUNT") == "6"
    assert wait_until(removed, 10), alice.read_settings()
    press(alice, panel, VK_ESCAPE)
    assert wait_until(lambda: alice.find_window("MVKTSoundList") is None, 10)


def receive_file(net, host, request_id, name, data):
    """A scripted peer sends the file on the command port; the user takes it."""
    with net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10) as conn:
        conn.sendall(xfer_record(request_id, len(data), name))
        answer_file_request(host)
        reply = read_reply(conn, timeout=10)
        assert reply.accepted, reply
        send_data(conn, data)
        # The transfer closes its end when the file is stored.
        conn.settimeout(20)
        while conn.recv(4096):
            pass


def install_dialog(host, sound_id):
    dialog = host.find_window("#32770", "SnapInstall WAV Sound", timeout=20)
    assert dialog, "no SnapInstall dialog"
    shown = host.dlg_text(dialog, 1003)
    host.set_item_text(dialog, 1000, sound_id)
    host.command(dialog, 1001)
    return shown


def confirm_installed(host):
    done = host.find_window("#32770", "Mirvak Sound Successfully Installed", timeout=20)
    assert done, "no confirmation"
    text = host.dlg_text(done, 1003)
    host.command(done, 1001)
    return text


def test_install_received_wav(program, net):
    alice, audio = sound_host(program, "alice", {
        "Mirvak": {"DOWNLOAD_DIR": "C:\\dl\\", "SOUNDS_DIR": "C:\\dl"}})
    alice.cpath("C:\\dl").mkdir(parents=True, exist_ok=True)
    carol = call(net, alice, 0x54, "carol")
    hello = wav_file(0.29, 620)
    receive_file(net, alice, 0x0A0A0001, "HELLO.WAV", hello)
    # An ID that the settings file would not give back as the same key is
    # refused with a beep, and the dialog stays for another.
    for refused in ("He=llo", ";Hello", "[Hello"):
        install_dialog(alice, refused)
    # Download and sound directory are the same: no question to move it.
    assert install_dialog(alice, "Hello") == "To do so just enter the Mirvak Sound ID for the file HELLO.WAV."
    assert confirm_installed(alice) == "The soundFile HELLO.WAV was installed to Mirvak with the ID Hello."
    # SOUND_COUNT is written once the confirmation is closed.
    assert wait_until(lambda: alice.read_settings().get("Mirvak", {}).get("SOUND_COUNT") == "1", 10)
    settings = alice.read_settings()
    assert settings["SOUNDS"] == {"Hello": "HELLO.WAV"}
    # Now the peer's user sound of that name is heard here.
    carol.send_record(sond_user("HELLO.WAV"))
    heard(audio, len(hello) - 44)

    # Another directory: the move is asked; a clash with the ID is asked too.
    settings["Mirvak"]["DOWNLOAD_DIR"] = "C:\\dl2\\"
    alice.cpath("C:\\dl2").mkdir(parents=True, exist_ok=True)
    alice.stop()
    alice.write_settings(settings)
    alice.start()
    carol = call(net, alice, 0x55, "carol")
    receive_file(net, alice, 0x0A0A0002, "BYE2.WAV", wav_file(0.1, 300))
    install_dialog(alice, "hello")
    box = alice.msgbox(timeout=15, press=6)
    assert box.caption == "Yes or No?"
    assert box.text == "Do you want to move the file BYE2.WAV to your Mirvak sounds directory?"
    box = alice.msgbox(timeout=15, press=6)
    assert box.text == ("A sound with the ID Hello is already installed for the file HELLO.WAV.\n\n"
                        "Do you want to reassign this sound ID to BYE2.WAV?")
    confirm_installed(alice)
    assert wait_until(lambda: alice.read_settings().get("SOUNDS") == {"hello": "BYE2.WAV"}, 10)
    assert alice.cpath("C:\\dl\\BYE2.WAV").exists()
    assert not alice.cpath("C:\\dl2\\BYE2.WAV").exists()

    # Not a WAV: nothing is offered.
    receive_file(net, alice, 0x0A0A0003, "README.TXT", b"text")
    assert alice.find_window("#32770", "SnapInstall WAV Sound", timeout=3, stretch=False) is None
    carol.close()

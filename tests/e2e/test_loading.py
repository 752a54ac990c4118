"""Code is loaded and started only from the system directory and the
program's own: libraries and programs of the same names planted in the
current directory or in a folder on the PATH never run, a browser named
without its directory is never looked for there, the engines are found
where an installer puts them whatever the install path, and a file a peer
sends never becomes code in a folder the program takes code from."""

import os
import shutil

from audio import enable_audio
from harness import BUILD_DIR, COMMAND_PORT, IDNO, IDOK, PROGRAM_DIR, wait_until
from peers import build_nack, read_reply, rpge_record
from transfer_peers import FILE_CANNOT_START, answer_file_request, xfer_record
from transfer_peers import chat_with as file_chat_with
from voice_peers import VoicePeer, chat_with, vudp_record

# Stand-ins that leave "<their name>.ran" beside themselves once run.
PLANTED = BUILD_DIR / "planted"
LIBRARIES = ["CTL3D32.DLL", "FBVSPCH.DLL", "VDK32116.DLL"]
PROGRAMS = ["NOTEPAD.EXE", "WRITE.EXE", "CHARMAP.EXE", "NETSCAPE.EXE"]
ENGINES = ("FBVSPCH.dll", "VDK32116.dll")
START_DIR, PATH_DIR = r"C:\users\Public\Downloads", r"C:\tools"
SYSTEM_DIR = r"C:\windows\system32"
VIEW_LOG, WHITE_PAGES, DRAW, SPEECH_SETUP, USERS_GUIDE = 23, 64, 67, 96, 97
PEER_HOME_PAGE = 27
VOICE_YES, OK, CANCEL = 422, 1, 2
WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON = 0x200, 0x201, 0x202, 1
# No white pages notice, identity confirmed, a sound device's call without
# its speed notice, and no alert sound file.
SETTINGS = {"Mirvak": {"RUNTIME_FLAGS": "3", "VOICE_SPEED_MSG": "2", "ALERTWAV": "NO_ALERT.WAV"}}
LOCATE_QUESTION = "The application could not be found.  Do you want to browse for it?"
SHOW_KEY_HELP = "Show the Wingdings font in Character Map to view all the symbols."
CODE_REFUSED = ("Transfer of {} refused: a file that could run as code is not received where Mirvak "
                "loads its code.")


def plant(host, winpath):
    folder = host.cpath(winpath)
    folder.mkdir(parents=True, exist_ok=True)
    for name in LIBRARIES:
        shutil.copy2(PLANTED / "planted.dll", folder / name)
    for name in PROGRAMS:
        shutil.copy2(PLANTED / "planted.exe", folder / name)
    return folder


def ran(*folders):
    return sorted(str(p) for folder in folders for p in folder.glob("*.ran"))


def answer_voice_call(host, net, conn_id, caller):
    """A scripted peer chats with the host and asks for a voice call, which
    is answered Yes; the host's reply: a voice PORT, or a NACK when no codec
    could be had."""
    peer = VoicePeer(net, chat_with(net, host, lambda h: h.answer_chat_request(), conn_id=conn_id,
                                    caller=caller))
    try:
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x11223344, 3))
        dialog = host.find_window("#32770", "Voice Request", timeout=20)
        assert dialog, "no Voice Request dialog"
        host.click(dialog, VOICE_YES)
        host.command(dialog, OK)
        reply = peer.chat.wait_for(
            lambda r: next((x.word for x in r.records[seen:] if x.word in ("PORT", "NACK")), None), 20)
    finally:
        peer.close()
    return reply


def not_found_without_a_search(host):
    """A launch of the bare default browser name asks to locate it, and
    says it could not be found when the user declines."""
    box = host.msgbox(timeout=20, press=IDNO)
    assert box and box.text == LOCATE_QUESTION, box
    box = host.msgbox(timeout=15, press=IDOK)
    assert box and box.text == "'NETSCAPE.EXE' could not be found.", box


def press_show_key(host, main):
    """The whiteboard's text tool, its font list, the symbol font's key and
    its Show Key item, as the mouse chooses them."""
    host.command(main.hwnd, DRAW)
    frame = host.find_window("MVWhiteSlate", timeout=15)
    assert frame, "the WhiteSlate did not open"
    kids = {w.cls: w.hwnd for w in host.children(frame)}
    fonts, key = host.find_window("MVWBSecondPopMenu"), host.find_window("MVWBThirdPopMenu")
    assert fonts and key, "no pop-up lists"
    at = lambda x, y: (y << 16) | x  # noqa: E731
    host.post(kids["MVWBLTools"], WM_LBUTTONDOWN, MK_LBUTTON, at(16, 200))
    host.post(kids["MVWBLTools"], WM_LBUTTONUP, 0, at(16, 200))
    host.post(kids["MVWBPopMenu"], WM_LBUTTONDOWN, MK_LBUTTON, at(60, 8))
    host.post(fonts, WM_MOUSEMOVE, MK_LBUTTON, at(50, 56))
    host.post(key, WM_MOUSEMOVE, MK_LBUTTON, at(50, 8))
    host.post(key, WM_LBUTTONUP, 0, at(50, 8))
    assert wait_until(lambda: host.text(kids["MVWBHelpArea"]) == SHOW_KEY_HELP, 15), \
        host.text(kids["MVWBHelpArea"])


def test_code_planted_in_the_current_directory_or_on_the_path_never_runs(program, net):
    alice = program("alice", start=False, settings=SETTINGS)
    enable_audio(alice)
    # Without its engines beside it, a copy that looked for them by name
    # would go on to the planted ones.
    for engine in ENGINES:
        alice.cpath(rf"{PROGRAM_DIR}\{engine}").unlink()
    folders = [plant(alice, START_DIR), plant(alice, PATH_DIR)]
    alice.env["WINEPATH"] = PATH_DIR
    alice.start(cwd=START_DIR)
    main = alice.main_window()  # start-up has loaded CTL3D32 and the speech engine

    # A voice call opens the low-rate codec as it is answered.
    answer_voice_call(alice, net, 0x0A0B0C0D, "carol")
    # Each library was looked for by then: it loads when looked for.
    assert ran(*folders) == []

    # The default browser is the bare NETSCAPE.EXE, which nothing
    # registered: the White Pages and a peer's home page ask where it is.
    alice.command(main.hwnd, WHITE_PAGES)
    not_found_without_a_search(alice)
    peer = chat_with(net, alice, lambda h: h.answer_chat_request(), conn_id=0x0D0D0D0D, caller="dave")
    try:
        remote = next(w.hwnd for w in alice.children(main.hwnd) if w.cls == "MirvakRemote")
        alice.command(remote, PEER_HOME_PAGE)
        assert peer.wait_for(lambda r: any(x.word == "GPGE" for x in r.records), 20), "no home page asked"
        peer.send_record(rpge_record("http://192.0.2.2/dave.htm"))
        not_found_without_a_search(alice)
    finally:
        peer.close()

    # Character Map, Notepad on the log and Write on the user's guide come
    # only from the system's folders, found by their full paths.
    press_show_key(alice, main)
    alice.command(main.hwnd, VIEW_LOG)
    assert alice.find_window("Notepad", timeout=20), "View Log started no Notepad"
    alice.command(main.hwnd, USERS_GUIDE)
    assert not wait_until(lambda: ran(*folders), 3, stretch=False), ran(*folders)


def engines_answer(host, net, conn_id, caller):
    """The speech settings open (the speech engine was loaded at start-up)
    and a voice call is accepted (the low-rate codec loaded for it)."""
    host.command(host.main_window().hwnd, SPEECH_SETUP)
    dialog = host.find_window("#32770", "Configure Text-to-Speech", timeout=20)
    assert dialog, f"no speech settings: {host.msgbox(timeout=0)}"
    host.command(dialog, CANCEL)
    assert answer_voice_call(host, net, conn_id, caller) == "PORT"


def test_the_engines_are_found_in_the_system_folder_and_beside_a_program_of_any_path(program, net):
    """An installer may put the engines in the system folder; and a folder
    whose name the code page cannot write still names the engines beside
    the program."""
    alice = program("alice", start=False, settings=SETTINGS)
    enable_audio(alice)
    for engine in ENGINES:
        shutil.move(alice.cpath(rf"{PROGRAM_DIR}\{engine}"), alice.cpath(rf"{SYSTEM_DIR}\{engine}"))
    alice.start()
    engines_answer(alice, net, 0x0A0A0A0A, "carol")
    assert alice.stop() == 0

    folder = r"C:\Программы\Мирвак"
    os.makedirs(alice.cpath(folder))
    shutil.copy2(alice.cpath(rf"{PROGRAM_DIR}\MIRVAK32.exe"), alice.cpath(rf"{folder}\MIRVAK32.exe"))
    for engine in ENGINES:
        shutil.move(alice.cpath(rf"{SYSTEM_DIR}\{engine}"), alice.cpath(rf"{folder}\{engine}"))
    copy = alice.start_windows_program(rf"{folder}\MIRVAK32.exe", label="mirvak", cwd=folder)
    alice.wait_listening(proc=copy)
    engines_answer(alice, net, 0x0B0B0B0B, "dave")
    assert alice.stop(copy) == 0


def test_a_library_or_program_from_a_peer_is_refused_in_the_programs_folder(program, net):
    """Received files go by default into the program's own folder, from
    which it loads its engines: a name that would load or run there is
    refused with NACK 8 on either road, after the user's Yes and without
    the overwrite question, and nothing is written.  A speech engine sent
    to a copy that has none would otherwise run at its next start."""
    alice = program("alice", start=False)
    alice.cpath(rf"{PROGRAM_DIR}\FBVSPCH.dll").unlink()
    alice.start()
    alice.main_window()
    with file_chat_with(net, alice, 0x4C4C4C4C) as peer:
        before = sorted(os.listdir(alice.cpath(PROGRAM_DIR)))
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0xC01, 10, "FBVSPCH.DLL"))
            answer_file_request(alice)
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0xC01, FILE_CANNOT_START)
        assert wait_until(lambda: status_text(alice) == CODE_REFUSED.format("FBVSPCH.DLL"), 15), status_text(alice)

        # In the stream, the codec that is there, named in other letters
        # and with the dot the file system drops.
        seen = len(peer.reader.records)
        peer.send_record(xfer_record(0xC02, 10, "vdk32116.Dll."))
        answer_file_request(alice)
        nack = peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "NACK"), None))
        assert nack.data == build_nack(0xC02, FILE_CANNOT_START)
        assert wait_until(lambda: status_text(alice) == CODE_REFUSED.format("vdk32116.Dll"), 15), status_text(alice)
        assert alice.msgbox(timeout=1, stretch=False) is None, "an overwrite question"
    assert sorted(os.listdir(alice.cpath(PROGRAM_DIR))) == before


def status_text(host):
    bar = next(w for w in host.children(host.main_window().hwnd) if w.cls == "MirvakStatus")
    return host.text(bar.hwnd)

"""The shell's settings dialogs, local users and the credits in the running
program: each dialog opens from its menu command showing the current
settings, OK writes its keys into the settings file, Cancel writes nothing;
the About box shows the local address and WinSock's own description; a
user added in the Add User dialog runs with its own settings file."""

import socket
import time

import pytest

from harness import COMMAND_PORT, IDCANCEL, IDOK, wait_until
from peers import ChatPeer, TalkRequest, read_reply

BM_GETCHECK = 0x00F0
WM_VSCROLL = 0x0115
SB_PAGEDOWN = 3

RUNTIME, FILE_DIRS, ABOUT, WHITE_PAGES, ANSWER_MESSAGE, VORN_HOST, LOCAL_INFO = 34, 36, 42, 64, 91, 92, 32


def open_dialog(host, main, command, title, timeout=15):
    host.command(main.hwnd, command)
    dlg = host.find_window("#32770", title, timeout=timeout)
    assert dlg, f"no {title!r} dialog"
    return dlg


def item(host, dlg, control_id):
    found = [w for w in host.children(dlg) if w.id == control_id]
    assert found, f"no control {control_id}"
    return found[0]


def checked(host, dlg, control_id):
    return host.send(item(host, dlg, control_id).hwnd, BM_GETCHECK) == 1


def wait_gone(host, dlg, timeout=10):
    assert wait_until(lambda: host.window(dlg) is None, timeout), "the dialog stayed open"


def wait_keys(host, want, path=None, timeout=10):
    def current():
        got = host.read_settings(*([path] if path else [])).get("Mirvak", {})
        return {k: got.get(k) for k in want}
    wait_until(lambda: current() == want, timeout)
    return current()


# Each dialog: its menu command and title, the settings it starts from,
# what it must show (control id: text), what the user types, and the keys
# that OK must write.
SETTINGS_DIALOGS = [
    pytest.param(RUNTIME, "Runtime Configuration",
                 {"CHAT_REQUEST": "2", "LOCAL_ROWS": "16", "REMOTE_ROWS": "8"},
                 {165: "16", 166: "8"}, {165: "32", 166: "100"},
                 {"CHAT_REQUEST": "2", "LOCAL_ROWS": "32", "REMOTE_ROWS": "63"}, id="runtime"),
    pytest.param(FILE_DIRS, "Files and Directories",
                 {"DOWNLOAD_DIR": r"C:\down", "ALERTWAV": "RING.WAV"},
                 {191: r"C:\down", 192: "RING.WAV"}, {191: r"C:\incoming", 195: r"C:\sounds"},
                 {"DOWNLOAD_DIR": r"C:\incoming", "SOUNDS_DIR": r"C:\sounds", "ALERTWAV": "RING.WAV"},
                 id="files"),
    pytest.param(ANSWER_MESSAGE, "Answering Machine Message", {"ANSWER_MSG": "Out to lunch."},
                 {451: "Out to lunch."}, {451: "Back at two."}, {"ANSWER_MSG": "Back at two."},
                 id="answer"),
    pytest.param(VORN_HOST, "Vorn Host Configuration", {"VORN_SERVER": "http://vorn.test/", "VORN_REG": "1"},
                 {491: "http://vorn.test/"}, {491: ""}, {"VORN_SERVER": "", "VORN_REG": "0"}, id="vorn"),
]


@pytest.mark.parametrize("command,title,preset,shown,typed,written", SETTINGS_DIALOGS)
def test_dialog_shows_the_settings_and_ok_writes_its_keys(program, command, title, preset, shown, typed,
                                                          written):
    alice = program("alice", settings={"Mirvak": preset})
    main = alice.main_window()
    dlg = open_dialog(alice, main, command, title)
    for control_id, text in shown.items():
        assert alice.dlg_text(dlg, control_id) == text, control_id
    for control_id, text in typed.items():
        alice.set_item_text(dlg, control_id, text)
    alice.click(dlg, IDOK)
    wait_gone(alice, dlg)
    assert wait_keys(alice, written) == written


def test_a_settings_file_that_is_a_link_is_written_through_it(program):
    """MIRVAK.INI may be a symbolic link, for instance into a folder that is
    backed up: OK writes the file it leads to and leaves the link a link."""
    alice = program("alice", start=False)
    link = alice.settings_path
    target = alice.cpath(r"C:\backed up\MIRVAK.INI")
    target.parent.mkdir(parents=True)
    link.rename(target)
    link.symlink_to(target)
    alice.start()
    main = alice.main_window()
    dlg = open_dialog(alice, main, RUNTIME, "Runtime Configuration")
    alice.set_item_text(dlg, 165, "32")
    alice.click(dlg, IDOK)
    wait_gone(alice, dlg)
    assert wait_keys(alice, {"LOCAL_ROWS": "32"}, path=r"C:\backed up\MIRVAK.INI") == {"LOCAL_ROWS": "32"}
    assert link.is_symlink() and link.resolve() == target.resolve()
    assert alice.stop() == 0


@pytest.mark.parametrize("command,title", [(RUNTIME, "Runtime Configuration"),
                                           (FILE_DIRS, "Files and Directories"),
                                           (ANSWER_MESSAGE, "Answering Machine Message"),
                                           (VORN_HOST, "Vorn Host Configuration")])
def test_cancel_writes_nothing(program, command, title):
    alice = program("alice")
    main = alice.main_window()
    before = alice.settings_path.read_bytes()
    dlg = open_dialog(alice, main, command, title)
    for control_id in (165, 191, 451, 491):
        alice.probe_rc("setitemtext", dlg, control_id, "changed")
    alice.click(dlg, IDCANCEL)
    wait_gone(alice, dlg)
    time.sleep(1)  # a write would follow the dialog's end at once
    assert alice.settings_path.read_bytes() == before


def test_video_setup_and_white_pages_write_their_one_key_at_once(program):
    alice = program("alice", settings={"Mirvak": {"STRETCHABLE": "1"}})
    main = alice.main_window()
    runtime = open_dialog(alice, main, RUNTIME, "Runtime Configuration")
    alice.click(runtime, 441)
    video = alice.find_window("#32770", "Video Setup", timeout=15)
    assert video, "no Video Setup"
    assert not checked(alice, video, 910)
    alice.click(video, 910)
    alice.click(video, IDOK)
    assert wait_keys(alice, {"STRETCHABLE": "0"}) == {"STRETCHABLE": "0"}
    alice.click(runtime, IDCANCEL)
    wait_gone(alice, runtime)
    assert "CHAT_REQUEST" not in alice.read_settings()["Mirvak"]

    notice = open_dialog(alice, main, WHITE_PAGES, "Mirvak WhitePages")
    assert not checked(alice, notice, 900)
    alice.click(notice, 900)
    alice.click(notice, IDOK)
    wait_gone(alice, notice)
    # The identity's bit 0 stays; bit 1 turns the notice off.
    assert wait_keys(alice, {"RUNTIME_FLAGS": "3"}) == {"RUNTIME_FLAGS": "3"}
    assert "CHAT_REQUEST" not in alice.read_settings()["Mirvak"]


def test_about_shows_the_local_address_winsock_and_the_credits_scroll(program, net, screenshot):
    # A directory server at a dotted address that nobody answers: the
    # About box asks the system which local address leads there.
    server = f"{net.SUBNET}.250"
    alice = program("alice", settings={"Mirvak": {"DIRECTORY_SERVER": server}})
    main = alice.main_window()
    about = open_dialog(alice, main, ABOUT, "About Mirvak", timeout=30)
    assert alice.dlg_text(about, 181) == alice.net_host.addr
    assert alice.dlg_text(about, 184) == "Version 3.0 Beta 2"
    screenshot("dialogs-about")

    alice.click(about, 183)
    box = alice.msgbox(timeout=10)
    assert box, "no WinSock information box"
    lines = box.text.replace("\r\n", "\n").split("\n")
    assert lines[0] == "Winsock information -"
    assert "winsock" in lines[1].lower(), box.text
    alice.msgbox(press=IDOK)

    alice.click(about, 182)
    credits = alice.find_window("#32770", "Mirvak is brought to you by:", timeout=15)
    assert credits, "no credits"
    scroller = [w for w in alice.children(credits) if w.cls == "MVCreditsScroller"]
    assert scroller and scroller[0].visible
    screenshot("dialogs-credits")
    for _ in range(2):
        alice.send(scroller[0].hwnd, WM_VSCROLL, SB_PAGEDOWN, 0)
    screenshot("dialogs-credits-scrolled")
    alice.click(credits, IDCANCEL)
    wait_gone(alice, credits)
    alice.click(about, IDOK)
    wait_gone(alice, about)


LB_SETCURSEL = 0x0186
DISCONNECT = 22


def accepted_call(net, host, conn_id, caller):
    """A scripted caller on the tester host whose chat the user accepts."""
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    sock.sendall(TalkRequest(conn_id=conn_id, user=host.name, count=1, subject="hi", handle=caller.title(),
                             address=f"{caller}@{net.TESTER_ADDR}").build())
    host.answer_chat_request()
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    return ChatPeer(sock)


def closed_by_program(peer, timeout=10):
    peer.sock.settimeout(timeout)
    try:
        while True:
            if not peer.sock.recv(4096):
                return True
    except (ConnectionResetError, OSError):
        return True
    except socket.timeout:
        return False


def still_open(peer):
    peer.sock.settimeout(0.5)
    try:
        while True:
            if not peer.sock.recv(4096):
                return False
    except socket.timeout:
        return True
    except OSError:
        return False


def test_pick_a_party_closes_the_peer_picked_when_a_neighbour_goes_meanwhile(program, net):
    alice = program("alice")
    main = alice.main_window()
    peers = [accepted_call(net, alice, 100 + n, name) for n, name in enumerate(["carol", "bob", "dan"])]
    chats = lambda: [w for w in alice.children(main.hwnd) if w.cls == "MirvakRemote"]
    assert wait_until(lambda: len(chats()) == 3, 10)

    pick = open_dialog(alice, main, DISCONNECT, "Pick a Party")
    listbox = item(alice, pick, 411)
    # bob, listed between carol and dan, hangs up while the user chooses.
    peers[1].close()
    assert wait_until(lambda: len(chats()) == 2, 10)
    alice.send(listbox.hwnd, LB_SETCURSEL, 3, 0)  # All, carol, bob, dan: dan
    alice.click(pick, IDOK)
    wait_gone(alice, pick)
    assert closed_by_program(peers[2]), "dan's connection stayed open"
    assert still_open(peers[0]), "carol's connection was closed instead"
    assert wait_until(lambda: [w.text for w in chats()] == [f"carol@{net.TESTER_ADDR}"], 10)
    peers[0].close()


WM_KEYDOWN = 0x0100
VK_F1 = 0x70


def test_f1_in_a_dialog_takes_its_help_path(program):
    alice = program("alice")
    main = alice.main_window()
    status = [w for w in alice.children(main.hwnd) if w.cls == "MirvakStatus"]
    assert status, "no status bar"
    dlg = open_dialog(alice, main, RUNTIME, "Runtime Configuration")
    # F1 at the focused edit reaches the dialog, which opens its help; with
    # no help file installed the status line says so.
    alice.post(item(alice, dlg, 165).hwnd, WM_KEYDOWN, VK_F1, 0)
    assert wait_until(lambda: "MIRVAK.HLP" in alice.text(status[0].hwnd), 10), alice.text(status[0].hwnd)
    assert alice.window(dlg) is not None
    alice.click(dlg, IDCANCEL)
    wait_gone(alice, dlg)


USER_DIR = r"C:\users\deep\bob"


def test_added_user_gets_its_file_and_runs_with_it(program):
    alice = program("alice")
    main = alice.main_window()
    config = open_dialog(alice, main, LOCAL_INFO, "Local Configuration")
    alice.click(config, 110)
    add = alice.find_window("#32770", "Add User Information", timeout=15)
    assert add, "Add User does not open the Add User Information dialog"

    for address, directory, text in [
            ("@far.host", USER_DIR, "Mirvak ID needs to be in user@host format."),
            ("bob@far.host", r"\users\bob",
             "Invalid directory specified.  Enter drive and directory, e.g. C:\\MIRVAK\\ZOLK")]:
        alice.set_item_text(add, 730, address)
        alice.set_item_text(add, 731, directory)
        alice.click(add, IDOK)
        box = alice.msgbox(timeout=10, press=IDOK)
        assert box and box.text == text
    assert alice.window(add) is not None

    alice.set_item_text(add, 730, "bob@far.host")
    alice.set_item_text(add, 731, USER_DIR)
    alice.click(add, IDOK)
    wait_gone(alice, add)
    user_file = USER_DIR + r"\MIRVAK.INI"
    assert alice.read_settings()["USERS"]["bob@far.host"] == USER_DIR + "\\"
    assert alice.read_settings(user_file)["Mirvak"]["LOCALNAME"] == "bob@far.host"
    alice.click(config, IDCANCEL)
    wait_gone(alice, config)
    assert alice.stop() == 0

    # Started as that user, the program keeps its settings in the user's file.
    alice.write_settings({"Mirvak": {"LOCALNAME": "bob@far.host", "LOCALPASS": "bob", "RUNTIME_FLAGS": "1"}},
                         path=user_file)
    alice.start("/L", "bob@far.host")
    main = alice.main_window()
    answer = open_dialog(alice, main, ANSWER_MESSAGE, "Answering Machine Message")
    alice.set_item_text(answer, 451, "bob is away")
    alice.click(answer, IDOK)
    wait_gone(alice, answer)
    assert wait_keys(alice, {"ANSWER_MSG": "bob is away"}, path=user_file) == {"ANSWER_MSG": "bob is away"}
    assert "ANSWER_MSG" not in alice.read_settings()["Mirvak"]
    assert alice.stop() == 0


PROFILE_MORE, PROFILE_COMMENT = 119, 1005


def answer_and_comment(host, main, press, typed=None):
    """The answering message and the profile comment as their dialogs show
    them, then typed into them when typed is given (message, comment);
    every dialog on the way is closed with the button press."""
    answer = open_dialog(host, main, ANSWER_MESSAGE, "Answering Machine Message")
    message = host.dlg_text(answer, 451)
    if typed:
        host.set_item_text(answer, 451, typed[0])
    host.click(answer, press)
    wait_gone(host, answer)
    config = open_dialog(host, main, LOCAL_INFO, "Local Configuration")
    host.click(config, PROFILE_MORE)
    profile = host.find_window("#32770", "Enter Profile Information", timeout=20)
    assert profile, "no profile dialog"
    comment = host.dlg_text(profile, PROFILE_COMMENT)
    if typed:
        host.set_item_text(profile, PROFILE_COMMENT, typed[1])
    host.click(profile, press)
    wait_gone(host, profile)
    host.click(config, press)
    wait_gone(host, config)
    return message, comment


def test_texts_broken_into_lines_survive_a_restart_and_plant_no_keys(program, net):
    """The answering message and the profile comment may hold line breaks:
    each is one value of the settings file, reads back exactly after a
    restart, and no line of it becomes a key of its own."""
    message = "Back at two.\r\nTIMEOUT=1\r\nNotes in C:\\new\\ and \\r here"
    comment = "First line\r\nVOICE_THRESHOLD=9\r\n\r\nlast"
    alice = program("alice")
    main = alice.main_window()
    answer_and_comment(alice, main, IDOK, typed=(message, comment))
    assert alice.stop() == 0

    stored = alice.read_settings()["Mirvak"]
    assert "TIMEOUT" not in stored and "VOICE_THRESHOLD" not in stored, stored
    raw = alice.settings_path.read_bytes()
    assert b"\r\nlast\r\n" not in raw and b"\r\nTIMEOUT=1" not in raw

    alice.start()
    main = alice.main_window()
    assert answer_and_comment(alice, main, IDCANCEL) == (message, comment)
    assert alice.stop() == 0


def test_texts_written_before_line_breaks_were_kept_read_as_written(program):
    """An answering message and a profile comment of an earlier version (or
    typed into the file) are plain text: their backslashes are shown as
    they stand, and an OK that changes nothing else keeps them so."""
    message = r"Files are in \\srv\new, see C:\new\readme"
    comment = r"Paths: C:\r\n and \\share"
    alice = program("alice", settings={"Mirvak": {"ANSWER_MSG": message, "PROFILE_COMMENT": comment}})
    main = alice.main_window()
    assert answer_and_comment(alice, main, IDOK) == (message, comment)
    assert alice.stop() == 0
    stored = alice.read_settings()["Mirvak"]
    assert (stored["ANSWER_MSG"], stored["PROFILE_COMMENT"]) == (message, comment)

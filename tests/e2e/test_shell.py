"""The application shell end to end: settings files and window placement,
the first-run upgrade, the stored password, local users on the command
line, the main menu's commands and the main window's layout."""

import pytest

from harness import IDCANCEL, MAIN_CLASS, SC_MINIMIZE, WM_SYSCOMMAND, wait_until

VERSION = "Version 3.0 Beta 2"
MARKER = "MVPROTECTED:"
WM_COMMAND = 0x0111

# Menu commands of the main window.
ANSWER_MACHINE, VIEW_LOG, FONT, SAVE_WINDOW, HELP, ALWAYS_ON_TOP, EXIT = 25, 23, 31, 37, 41, 71, 2


def rect_size(rect):
    left, top, right, bottom = rect
    return left, top, right - left, bottom - top


def wait_settings(host, section, key, want, path=None, timeout=10):
    """Waits until the settings file holds want under the key; returns what
    it last held."""
    def value():
        sections = host.read_settings(*([path] if path else []))
        return sections.get(section, {}).get(key)
    got = wait_until(lambda: value() == want, timeout)
    return value() if not got else want


def stop_cleanly(host):
    assert host.stop() == 0, host.program.output()


def test_placement_opens_there_and_the_placement_left_is_written_back(program, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "10 20 500 400 1"}})
    main = alice.main_window()
    assert rect_size(main.rect) == (10, 20, 500, 400)
    screenshot("shell-main-window")

    # The user leaves it minimised: the same normal rectangle, shown as 2.
    alice.post(main.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0)
    assert wait_until(lambda: alice.window(main.hwnd).minimized, 10)
    stop_cleanly(alice)
    assert alice.read_settings()["Mirvak"]["WINDOW"] == "10 20 500 400 2"


WM_QUERYENDSESSION, WM_ENDSESSION = 0x0011, 0x0016
WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON = 0x0201, 0x0202, 0x0001
PLACED = "10 20 700 300"    # wide enough for the toolbar's palette


def pick_text_colour(host, main, index):
    """Clicks colour index on the main toolbar's palette, as the user picks
    the local pane's text colour; returns the colour byte the pane then has
    from the default white background."""
    tool = next(w for w in host.children(main.hwnd) if (w.cls, w.id) == ("MirvakTool", 170))
    # Two rows of eight 12-pixel cells, ending 36 pixels from the bar's end.
    x = tool.rect[2] - tool.rect[0] - 132 + 12 * (index % 8) + 6
    y = 5 if index < 8 else 20
    # Sent, not posted: what is sent next is taken before anything posted.
    host.send(tool.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, (y << 16) | x)
    host.send(tool.hwnd, WM_LBUTTONUP, 0, (y << 16) | x)
    return 0x80 | index


def minimise(host, main):
    host.post(main.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0)
    assert wait_until(lambda: host.window(main.hwnd).minimized, 10)


def end_session(host, main, ending):
    assert host.send(main.hwnd, WM_QUERYENDSESSION, 0, 0) != 0, "the program refused the session's end"
    host.send(main.hwnd, WM_ENDSESSION, 1 if ending else 0, 0)


def test_the_end_of_the_windows_session_saves_what_exit_saves(program):
    alice = program("alice", settings={"Mirvak": {"WINDOW": PLACED + " 1"}})
    main = alice.main_window()
    colour = pick_text_colour(alice, main, 9)
    minimise(alice, main)
    end_session(alice, main, True)
    # The system may end the process as soon as the window has answered.
    alice.program.kill()
    ini = alice.read_settings()["Mirvak"]
    assert ini.get("WINDOW") == PLACED + " 2"
    assert ini.get("LAST_COLORS") == str(colour)


def test_a_session_end_called_off_leaves_the_program_working_and_exit_saves_again(program):
    alice = program("alice", settings={"Mirvak": {"WINDOW": PLACED + " 1"}})
    main = alice.main_window()
    first = pick_text_colour(alice, main, 9)
    # Asked, then called off: nothing is saved.
    end_session(alice, main, False)
    ini = alice.read_settings()["Mirvak"]
    assert (ini.get("WINDOW"), ini.get("LAST_COLORS")) == (PLACED + " 1", None)

    # Ended, but the process is left running: the program goes on as it
    # was, and its Exit saves what changed since.
    end_session(alice, main, True)
    assert alice.read_settings()["Mirvak"].get("LAST_COLORS") == str(first)
    assert alice.is_listening()
    second = pick_text_colour(alice, main, 12)
    minimise(alice, main)
    stop_cleanly(alice)
    ini = alice.read_settings()["Mirvak"]
    assert ini.get("WINDOW") == PLACED + " 2"
    assert ini.get("LAST_COLORS") == str(second)


def test_malformed_placement_is_erased_and_the_default_size_used(program):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "10 20 500 400"}})
    main = alice.main_window()
    assert rect_size(main.rect)[2:] == (340, 240)
    assert alice.read_settings()["Mirvak"]["WINDOW"] == ""
    stop_cleanly(alice)
    fields = alice.read_settings()["Mirvak"]["WINDOW"].split(" ")
    assert fields[2:] == ["340", "240", "1"]


def test_first_run_upgrades_once_and_stamps_the_version(program):
    old = {"LOCALNAME": "ann@old.host", "LOCALPASS": "annpw", "LOCAL_ROWS": "16",
           "CHAT_REQUEST": "2", "WINDOW": "30 40 420 300 1"}
    alice = program("alice", identity=False, settings={"Mirvak1.0": old})
    main = alice.main_window()
    assert rect_size(main.rect) == (30, 40, 420, 300)   # carried over before use
    ini = alice.read_settings()
    assert ini["Mirvak"]["Version"] == VERSION
    for key in ("LOCALNAME", "LOCAL_ROWS", "CHAT_REQUEST"):
        assert ini["Mirvak"][key] == old[key], key
    assert ini["Mirvak"]["LOCALPASS"].startswith(MARKER)
    assert "LOCALPASS" not in ini["Mirvak1.0"]
    assert b"annpw" not in alice.settings_path.read_bytes()
    stop_cleanly(alice)

    # A later start finds the version and leaves the settings alone.
    text = alice.settings_path.read_bytes().decode("latin-1")
    alice.settings_path.write_bytes(text.replace("LOCAL_ROWS=16", "LOCAL_ROWS=32", 1)
                                    .encode("latin-1"))
    alice.start()
    alice.main_window()
    ini = alice.read_settings()
    assert ini["Mirvak1.0"]["LOCAL_ROWS"] == "32"
    assert ini["Mirvak"]["LOCAL_ROWS"] == "16"
    stop_cleanly(alice)


def test_empty_version_runs_the_upgrade_again(program):
    alice = program("alice", identity=False, settings={
        "Mirvak": {"Version": ""}, "Mirvak1.0": {"LOCALNAME": "ann@old.host"}})
    alice.main_window()
    ini = alice.read_settings()
    assert ini["Mirvak"]["Version"] == VERSION
    assert ini["Mirvak"]["LOCALNAME"] == "ann@old.host"
    stop_cleanly(alice)


def test_clear_password_is_read_and_rewritten_protected(program):
    # The default identity stores LOCALPASS in clear, as earlier versions did.
    alice = program("alice")
    alice.main_window()
    stored = alice.read_settings()["Mirvak"]["LOCALPASS"]
    assert stored.startswith(MARKER), stored
    assert b"LOCALPASS=alice" not in alice.settings_path.read_bytes()
    stop_cleanly(alice)
    # Starting again reads the protected form (and leaves it protected).
    alice.start()
    alice.main_window()
    assert alice.read_settings()["Mirvak"]["LOCALPASS"].startswith(MARKER)
    stop_cleanly(alice)


USER_DIR = r"C:\users\bob"
USER_FILE = USER_DIR + r"\MIRVAK.INI"


@pytest.mark.parametrize("switch", ["/L", "/l"])
def test_local_user_switch_runs_with_that_users_file(program, net, switch):
    alice = program("alice", start=False,
                    settings={"Mirvak": {"WINDOW": "10 20 500 400 1"},
                              "USERS": {"bob@far.host": USER_DIR}})
    alice.write_settings({"Mirvak": {"LOCALNAME": "bob@far.host", "WINDOW": "30 40 420 300 1"}},
                         path=USER_FILE)
    # The address after the user's goes to the main window's call path.
    alice.start(switch, "bob@far.host", f"carol@{net.TESTER_ADDR}")
    main = alice.main_window()
    assert wait_until(lambda: rect_size(alice.window(main.hwnd).rect) == (30, 40, 420, 300), 10), \
        alice.window(main.hwnd).rect
    assert alice.program.running
    alice.command(main.hwnd, ANSWER_MACHINE)
    assert wait_settings(alice, "Mirvak", "ANSR_STATE", "1", path=USER_FILE) == "1"
    stop_cleanly(alice)
    # The placement and the switch went to bob's file, not the main one.
    assert alice.read_settings(USER_FILE)["Mirvak"]["WINDOW"] == "30 40 420 300 1"
    main_ini = alice.read_settings()["Mirvak"]
    assert main_ini["WINDOW"] == "10 20 500 400 1"
    assert "ANSR_STATE" not in main_ini


def test_a_users_directory_too_long_for_a_path_is_refused_not_cut(program, net):
    """A hand-edited [USERS] directory whose settings file's path would be
    cut names another file: the switch falls back to the main file rather
    than read and write that other one."""
    long_dir = "C:\\" + "d" * 250
    cut_file = long_dir + "\\MIRVA"   # the first 259 characters of the whole path
    alice = program("alice", start=False,
                    settings={"Mirvak": {"WINDOW": "10 20 500 400 1"}, "USERS": {"bob@far.host": long_dir}})
    alice.cpath(long_dir).mkdir(parents=True)
    alice.write_settings({"Mirvak": {"LOCALNAME": "bob@far.host", "WINDOW": "30 40 420 300 1"}}, path=cut_file)
    before = alice.cpath(cut_file).read_bytes()
    alice.start("/L", "bob@far.host")
    main = alice.main_window()
    assert wait_until(lambda: rect_size(alice.window(main.hwnd).rect) == (10, 20, 500, 400), 10), \
        alice.window(main.hwnd).rect
    alice.command(main.hwnd, ANSWER_MACHINE)
    assert wait_settings(alice, "Mirvak", "ANSR_STATE", "1") == "1"
    stop_cleanly(alice)
    assert alice.cpath(cut_file).read_bytes() == before


def test_menu_commands_reach_their_handlers(program):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "10 20 500 400 1"}})
    main = alice.main_window()

    alice.command(main.hwnd, ANSWER_MACHINE)
    assert wait_settings(alice, "Mirvak", "ANSR_STATE", "1") == "1"
    alice.command(main.hwnd, ANSWER_MACHINE)
    assert wait_settings(alice, "Mirvak", "ANSR_STATE", "0") == "0"

    alice.command(main.hwnd, ALWAYS_ON_TOP)
    assert wait_settings(alice, "Mirvak", "ALWAYS_ONTOP", "1") == "1"
    alice.command(main.hwnd, ALWAYS_ON_TOP)
    assert wait_settings(alice, "Mirvak", "ALWAYS_ONTOP", "0") == "0"

    alice.command(main.hwnd, SAVE_WINDOW)
    assert wait_settings(alice, "Mirvak", "WINDOW", "10 20 500 400 1") == "10 20 500 400 1"

    # The font dialog cancelled still saves the settings.
    assert "FONT_NAME" not in alice.read_settings()["Mirvak"]
    alice.command(main.hwnd, FONT)
    font = alice.find_window("#32770", "Font", timeout=15)
    assert font, "no font dialog"
    alice.command(font, IDCANCEL)
    assert wait_settings(alice, "Mirvak", "FONT_NAME", "Courier") == "Courier"

    # Help without the help file says so on the status line instead of
    # stopping the program behind WinHelp's own error box.
    alice.command(main.hwnd, HELP)
    assert alice.msgbox(timeout=3, stretch=False) is None
    assert alice.find_window("MS_WINHELP", timeout=1, stretch=False) is None

    # View Log opens the request log of the program's directory.
    alice.cpath(r"C:\mirvak\MIRVAK.LOG").write_bytes(b"a request\r\n")
    alice.command(main.hwnd, VIEW_LOG)
    notepad = alice.find_window("Notepad", timeout=15)
    assert notepad, "View Log started nothing"
    assert alice.text(notepad).startswith("MIRVAK.LOG")
    alice.probe("close", notepad)

    alice.command(main.hwnd, EXIT)
    assert alice.program.wait(15) == 0
    assert alice.find_window(MAIN_CLASS) is None


def layout_of(host):
    """The window size of the main window and the rectangles of its
    children by id, relative to its client area."""
    main = host.main_window()
    children = {w.id: w for w in host.children(main.hwnd) if w.parent == main.hwnd}
    return rect_size(main.rect)[2:], children


def test_layout_of_toolbar_local_pane_and_status_bar(program):
    """The toolbar (170) on top, the local pane (100) taking the area between
    the bars when no chat is open, the status bar (150) at the bottom, at two
    window sizes: the frame around the client area stays the same, so the
    children grow exactly with the window."""
    sizes = []
    alice = program("alice", settings={"Mirvak": {"WINDOW": "10 20 500 400 1"}})
    for placement in ("10 20 500 400 1", "0 0 720 560 1"):
        if sizes:
            # Kept whole: without its identity the program would ask for one.
            settings = alice.read_settings()
            settings.setdefault("Mirvak", {})["WINDOW"] = placement
            alice.write_settings(settings)
            alice.start()
        (width, height), children = layout_of(alice)
        assert {100, 150}.issubset(children), children
        th = 0
        if 170 in children:
            tb = children[170]
            th = tb.client_rect[3] - tb.client_rect[1]
            assert tb.client_rect[:2] == (0, 0) and tb.visible
        local, status = children[100].client_rect, children[150].client_rect
        assert children[100].visible and children[150].visible
        assert local[:2] == (0, th), local
        assert local[3] == status[1], (local, status)   # no chat: all the area
        assert status[0] == 0
        if 170 in children:
            assert children[170].client_rect[2] >= local[2]
        assert status[2] >= local[2]
        client_width, client_bottom = local[2], status[3]
        sizes.append((width - client_width, height - client_bottom))
        stop_cleanly(alice)
    # The same frame at both sizes, and a plausible one.
    assert sizes[0] == sizes[1], sizes
    assert 0 <= sizes[0][0] < 40 and 0 <= sizes[0][1] < 120, sizes


def test_request_during_the_start_up_dialog_waits_until_start_up_is_done(program, net):
    """A caller that arrives while the first-run Local Configuration dialog is
    open is neither read nor answered until the main window's creation has
    finished; then it gets its answer and the program keeps running."""
    import peers
    from harness import COMMAND_PORT

    bob = program("bob", identity=False, wait_listening=False)
    dialog = bob.find_window("#32770", "Local Configuration", timeout=30)
    assert dialog, "no Local Configuration dialog at first run"
    assert wait_until(lambda: bob.is_listening(), 20)
    with net.connect(net.tester, bob.addr, COMMAND_PORT, timeout=5) as s:
        request = peers.TalkRequest(conn_id=0x01020304, user="bob", address=f"carol@{net.TESTER_ADDR}")
        s.sendall(request.build())
        with pytest.raises(peers.ProtocolError):
            peers.read_reply(s, timeout=3)
        assert bob.program.running
        bob.command(dialog, IDCANCEL)
        # Without a confirmed identity the callee is nobody: the request is
        # answered, as a wrong user, only now.
        reply = peers.read_reply(s, timeout=20)
        assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x01020304, 12)
    assert bob.program.running
    assert bob.main_window().visible

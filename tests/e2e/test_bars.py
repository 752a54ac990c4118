"""The main window's toolbar and status bar in the running program."""

from harness import wait_until

WM_USER = 0x0400
UM_TB_ISBUTTONENABLED = WM_USER + 9
UM_TB_BUTTONCOUNT = WM_USER + 24
UM_STATUSTEXT = WM_USER + 104
BUTTON_ENABLED = 4


def bars(host, main):
    kids = {(w.cls, w.id): w for w in host.children(main.hwnd)}
    return kids.get(("MirvakTool", 170)), kids.get(("MirvakStatus", 150))


def test_toolbar_on_top_and_status_bar_at_the_bottom(program, screenshot):
    alice = program("alice")
    main = alice.main_window()
    tool, status = bars(alice, main)
    assert tool and tool.visible, "no main toolbar"
    assert status and status.visible, "no status bar"
    # Screen rectangles: left, top, right, bottom.
    assert tool.rect[3] - tool.rect[1] == 29
    assert status.rect[1] > tool.rect[3]

    # Ten buttons, nine separators; Connect starts enabled, Hang up not.
    assert alice.send(tool.hwnd, UM_TB_BUTTONCOUNT) == 19
    assert alice.send(tool.hwnd, UM_TB_ISBUTTONENABLED, 21) == BUTTON_ENABLED
    assert alice.send(tool.hwnd, UM_TB_ISBUTTONENABLED, 22) == 0
    screenshot("bars-main-window")


def test_status_text_is_readable_as_window_text(program):
    alice = program("alice")
    main = alice.main_window()
    _, status = bars(alice, main)
    assert status, "no status bar"
    # Disconnect with nobody connected still says so on the status line.
    alice.command(main.hwnd, 22)
    assert wait_until(lambda: alice.text(status.hwnd) == "Chat connection closed.", 10), \
        alice.text(status.hwnd)


def test_wide_main_window_shows_the_colour_palette(program, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "0 0 700 300 1"}})
    main = alice.main_window()
    tool, _ = bars(alice, main)
    assert tool and tool.rect[2] - tool.rect[0] >= 690
    screenshot("bars-wide-main-window")

"""probe.exe checked against Wine's own Notepad, so that a failing program
test is never the probe's fault."""

import pytest

from harness import IDNO, wait_until

WM_GETTEXTLENGTH = 0x000E


def start_notepad(host, *args):
    proc = host.start_windows_program(r"C:\windows\notepad.exe", *args)
    hwnd = host.find_window("Notepad", timeout=15)
    assert hwnd, f"notepad did not start: {proc.output()}"
    return proc, hwnd


def edit_of(host, notepad):
    return next(w for w in host.children(notepad) if w.cls == "Edit")


def press_by_id(host, box):
    host.msgbox(press=IDNO)


def press_by_text(host, box):
    host.msgbox(press_text="No")   # the button reads "&No"


def press_by_click(host, box):
    host.click(box.hwnd, IDNO)


def press_by_command(host, box):
    host.command(box.hwnd, IDNO)


@pytest.mark.parametrize("press", [press_by_id, press_by_text, press_by_click, press_by_command],
                         ids=["id", "text", "click", "command"])
def test_reads_and_answers_message_box(program, press):
    host = program("alice", start=False)
    _, notepad = start_notepad(host, r"C:\missing.txt")
    box = host.msgbox(timeout=15)
    assert box, "notepad asked nothing"
    assert box.text == "File 'C:\\missing.txt' does not exist.\n\nDo you want to create a new file?"
    assert box.buttons == {6: "&Yes", 7: "&No", 2: "Cancel"}
    fg = host.foreground()
    assert (fg.hwnd, fg.root_owner, fg.root_owner_cls) == (box.hwnd, notepad, "Notepad")
    assert not host.window(notepad).enabled   # the box is modal

    press(host, box)
    assert wait_until(lambda: host.msgbox(timeout=0) is None, 10), "the box stayed"
    assert wait_until(lambda: host.window(notepad).enabled, 10)


def test_types_sets_and_reads_text(program):
    host = program("alice", start=False)
    proc, notepad = start_notepad(host)
    edit = edit_of(host, notepad)
    typed = "a\\b\tc\xe9 z"
    host.type_chars(edit.hwnd, typed)
    assert wait_until(lambda: host.text(edit.hwnd) == typed, 10), host.text(edit.hwnd)
    assert host.send(edit.hwnd, WM_GETTEXTLENGTH) == len(typed)

    # Notepad's edit has control id 0, which dlgtext and setitemtext both find.
    host.set_item_text(notepad, edit.id, "line 1\r\nline 2")
    assert host.dlg_text(notepad, edit.id) == "line 1\r\nline 2"
    assert host.text(notepad) == "Untitled - Notepad"

    host.type_chars(edit.hwnd, "!")         # setting the text is not an edit
    host.probe("close", "class:Notepad")   # asks to save the changed text
    box = host.msgbox(timeout=15, press=IDNO)
    assert box and box.caption == "Notepad"
    assert proc.wait(15) == 0


def test_list_reports_geometry_and_state(program):
    host = program("alice", start=False)
    _, notepad = start_notepad(host)
    top = host.window(notepad)
    assert (top.cls, top.text, top.visible, top.enabled, top.depth) == \
        ("Notepad", "Untitled - Notepad", True, True, 0)
    edit = edit_of(host, notepad)
    assert edit.parent == notepad and edit.depth == 1
    l, t, r, b = edit.rect
    cl, ct, cr, cb = edit.client_rect
    assert (r - l, b - t) == (cr - cl, cb - ct) and l >= top.rect[0] and t >= top.rect[1]
    assert notepad in [w.hwnd for w in host.windows(all=True)]
    assert host.find_window("Notepad", "Untitled - Notepad") == notepad
    assert host.find_window("Notepad", "Other - Notepad") is None


USAGE_CASES = [
    (["bogus"], 2),
    (["text"], 2),
    (["text", "not-a-handle"], 2),
    (["post", "0x1", "nan", "0", "0"], 2),
    (["msgbox", "--press", "1", "--press-text", "OK"], 2),
    (["text", "0x7ffffff0"], 1),
    (["close", "class:NoSuchClass"], 1),
    (["find", "NoSuchClass", "--timeout", "0.3"], 1),
    (["msgbox", "--timeout", "0.3"], 1),
]


def test_usage_and_not_found(program):
    # One prefix for the whole table: a host costs more than all its cases.
    host = program("alice", start=False)
    for args, rc in USAGE_CASES:
        got, out, err = host.probe_rc(*args)
        assert got == rc, (args, out, err)

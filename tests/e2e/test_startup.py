"""Start-up and shutdown of the program under Wine, each copy on a host of
its own test network."""

import pytest

from harness import (COMMAND_PORT, IDOK, MAIN_CLASS, MAIN_TITLE, SC_MINIMIZE, WM_SYSCOMMAND,
                     accept, wait_until)


def visible_top_level(host):
    return sorted((w.cls, w.text) for w in host.top_windows() if w.visible)


def test_starts_in_namespace_and_accepts_connection_from_another(program, net):
    alice = program("alice")
    main = alice.main_window()
    assert (main.cls, main.text, main.visible) == (MAIN_CLASS, MAIN_TITLE, True)
    with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=5) as s:
        assert s.getpeername() == (alice.addr, COMMAND_PORT)
    # A caller that hangs up before its request is complete is dropped quietly.
    assert wait_until(lambda: alice.is_listening(), 5)
    assert alice.program.running
    assert alice.msgbox(timeout=1, stretch=False) is None
    assert alice.main_window().hwnd == main.hwnd


def cover_with_notepad(host, main):
    host.start_windows_program(r"C:\windows\notepad.exe")
    assert host.find_window("Notepad", timeout=15), "notepad did not start"
    fg = wait_until(lambda: (f := host.foreground()) and f.cls == "Notepad" and f, 10)
    assert fg, f"notepad did not come to the front: {host.foreground()}"


def minimize(host, main):
    host.post(main.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0)
    assert wait_until(lambda: host.window(main.hwnd).minimized, 10), "did not minimise"


@pytest.mark.parametrize("hide", [cover_with_notepad, minimize], ids=["covered", "minimized"])
def test_second_copy_raises_first_and_calls_nobody(program, net, hide):
    alice = program("alice")
    main = alice.main_window()
    callee = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with callee:
        hide(alice, main)
        before = visible_top_level(alice)

        second = alice.start(f"bob@{net.TESTER_ADDR}", wait_listening=False)
        assert second.wait(20) == 0, second.output()

        def first_in_front():
            f = alice.foreground()
            return f and f.root_owner == main.hwnd and f
        fg = wait_until(first_in_front, 10)
        assert fg, f"foreground is {alice.foreground()}, not the first copy's {main.hwnd}"
        assert fg.root_owner_cls == MAIN_CLASS
        now = alice.window(main.hwnd)
        assert now.visible and not now.minimized

        # The address on the second copy's command line is dropped.
        conn = accept(callee, timeout=4)
        if conn:
            conn.close()
        assert conn is None, "someone called the tester"
        assert alice.program.running
        assert visible_top_level(alice) == before, "the first copy opened something"


def test_port_in_use_shows_error_and_exits(program, net):
    alice = program("alice", start=False)
    with net.listen(alice.ns, "0.0.0.0", COMMAND_PORT):
        proc = alice.start(wait_listening=False)
        box = alice.msgbox(timeout=30)
        assert box, f"no message box; program {proc.output()}"
        assert box.caption == "Mirvak"
        assert box.text == "Cannot create command socket, error 10048: Address already in use."
        alice.msgbox(timeout=5, press=IDOK)
        rc = proc.wait(15)
        assert rc is not None, "the program kept running after OK"
        assert rc == 0
    assert alice.find_window(MAIN_CLASS) is None


def test_close_exits_zero_and_frees_port(program, net):
    alice = program("alice")
    main = alice.main_window()
    alice.probe("close", main.hwnd)
    rc = alice.program.wait(15)
    assert rc == 0, f"exit code {rc}; {alice.program.output()}"
    assert not alice.is_listening()
    # Bind without SO_REUSEADDR: succeeds only when nothing holds the port.
    net.listen(alice.ns, "0.0.0.0", COMMAND_PORT, reuse=False).close()

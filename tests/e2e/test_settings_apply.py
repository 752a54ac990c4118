"""New buffer sizes reach the panes that are open: after OK in the Runtime
Configuration dialog and after a switch to another local user, the local
pane and every peer pane are reallocated to the new size and cleared; a
switch keeps the first user's pane colour in that user's file.

A pane keeps as many rows as its buffer holds, so a pane that really got
the smaller buffer keeps only the last lines of a long text."""

from harness import wait_until
from test_dialogs import LOCAL_INFO, RUNTIME, accepted_call, item, open_dialog, wait_gone

CB_SETCURSEL = 0x014E
WM_COMMAND = 0x0111
CBN_SELENDOK = 9
CONFIG_USERS = 120
LOCAL_BUFFER, REMOTE_BUFFER = 165, 166

# Sixty short lines: far fewer rows than an 8 KB pane has, far more than a
# 1 KB pane of the same width has.
LINES = 60


def lines(mark):
    return "".join(f"{mark}{n:02d}\r" for n in range(LINES))


def panes(host, main):
    local = [w for w in host.children(main.hwnd) if w.cls == "MirvakLocal"]
    peer = [w for w in host.children(main.hwnd) if w.cls == "MirvakRmtTxt"]
    assert local and peer, "no local pane or no peer pane"
    return local[0].hwnd, peer[0].hwnd


def keeps_all(host, pane, mark):
    return wait_until(lambda: f"{mark}00" in host.text(pane) and f"{mark}{LINES - 1}" in host.text(pane), 15)


def keeps_only_the_last(host, pane, mark):
    """The pane shows the last line but has lost the first ones."""
    last = f"{mark}{LINES - 1}"
    assert wait_until(lambda: last in host.text(pane), 15), host.text(pane)
    return f"{mark}00" not in host.text(pane)


def fill_both(host, peer, local_pane, peer_pane, mark):
    host.type_chars(local_pane, lines(mark))
    peer.send_text(lines(mark))


def test_runtime_ok_resizes_and_clears_the_open_panes(program, net):
    alice = program("alice", settings={"Mirvak": {"LOCAL_ROWS": "8", "REMOTE_ROWS": "8"}})
    main = alice.main_window()
    peer = accepted_call(net, alice, 7, "carol")
    local_pane, peer_pane = panes(alice, main)
    fill_both(alice, peer, local_pane, peer_pane, "A")
    assert keeps_all(alice, local_pane, "A") and keeps_all(alice, peer_pane, "A")

    runtime = open_dialog(alice, main, RUNTIME, "Runtime Configuration")
    alice.set_item_text(runtime, LOCAL_BUFFER, "1")
    alice.set_item_text(runtime, REMOTE_BUFFER, "1")
    alice.click(runtime, 1)  # OK
    wait_gone(alice, runtime)

    assert wait_until(lambda: alice.text(local_pane).strip() == "", 10), alice.text(local_pane)
    assert wait_until(lambda: alice.text(peer_pane).strip() == "", 10), alice.text(peer_pane)
    fill_both(alice, peer, local_pane, peer_pane, "B")
    assert keeps_only_the_last(alice, local_pane, "B"), "the local pane kept its old size"
    assert keeps_only_the_last(alice, peer_pane, "B"), "the peer pane kept its old size"
    assert alice.read_settings()["Mirvak"]["LOCAL_ROWS"] == "1"
    peer.close()


def test_a_user_switch_gives_the_open_panes_the_new_users_sizes(program, net):
    bob_dir = r"C:\users\bob"
    alice = program("alice", settings={"Mirvak": {"LOCAL_ROWS": "8", "REMOTE_ROWS": "8"},
                                       "USERS": {"bob@far.host": bob_dir + "\\"}})
    alice.write_settings({"Mirvak": {"LOCALNAME": "bob@far.host", "LOCALPASS": "bob", "RUNTIME_FLAGS": "1",
                                     "LOCAL_ROWS": "1", "REMOTE_ROWS": "1"}}, path=bob_dir + r"\MIRVAK.INI")
    main = alice.main_window()
    peer = accepted_call(net, alice, 9, "carol")
    local_pane, peer_pane = panes(alice, main)
    fill_both(alice, peer, local_pane, peer_pane, "A")
    assert keeps_all(alice, local_pane, "A") and keeps_all(alice, peer_pane, "A")

    config = open_dialog(alice, main, LOCAL_INFO, "Local Configuration")
    users = item(alice, config, CONFIG_USERS)
    alice.send(users.hwnd, CB_SETCURSEL, 1, 0)  # the default user, then bob
    alice.send(config, WM_COMMAND, (CBN_SELENDOK << 16) | CONFIG_USERS, users.hwnd)

    assert wait_until(lambda: alice.text(local_pane).strip() == "", 10), alice.text(local_pane)
    assert wait_until(lambda: alice.text(peer_pane).strip() == "", 10), alice.text(peer_pane)
    # The pane's colour, which its file did not hold, went into the first
    # user's file before the pane took bob's.
    assert alice.read_settings()["Mirvak"].get("LAST_COLORS") == "128"
    fill_both(alice, peer, local_pane, peer_pane, "B")
    assert keeps_only_the_last(alice, local_pane, "B"), "the local pane kept the first user's size"
    assert keeps_only_the_last(alice, peer_pane, "B"), "the peer pane kept the first user's size"
    alice.click(config, 2)  # Cancel
    wait_gone(alice, config)
    peer.close()

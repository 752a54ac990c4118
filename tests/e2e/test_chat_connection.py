"""Chat connections in the running program, called by a scripted peer on the
tester host: the accepted call opens one chat window titled with the
caller's address, typed text reaches its pane, and the caller's hang-up or
reset closes it and leaves the program ready for the next call."""

import socket
import struct

from harness import COMMAND_PORT, accept, wait_until
from peers import (PROGRAM_VERSION, ChatPeer, TalkRequest, build_nack, build_port, read_reply,
                   read_request)

REMOTE_CLASS = "MirvakRemote"
PANE_CLASS = "MirvakRmtTxt"
OK = 1


def chat_windows(host, main):
    return [w for w in host.children(main.hwnd) if w.cls == REMOTE_CLASS]


def status_bar(host, main):
    return next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)


def answer_yes(host):
    host.answer_chat_request()


def place_call(net, host, conn_id, caller="carol"):
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=conn_id, user=host.name, count=1, subject="hello", handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}")
    sock.sendall(request.build())
    answer_yes(host)
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    assert (reply.request_id, reply.value) == (conn_id, 0)
    return ChatPeer(sock)


def test_accepted_call_opens_window_and_hang_up_closes_it(program, net, screenshot):
    alice = program("alice")
    main = alice.main_window()
    peer = place_call(net, alice, 0x0A0B0C0D)
    title = f"carol@{net.TESTER_ADDR}"
    wins = wait_until(lambda: chat_windows(alice, main) or None, 10)
    assert wins and [w.text for w in wins] == [title]
    chat = wins[0]

    peer.send_text("hi there")
    pane = next(w for w in alice.children(chat.hwnd) if w.cls == PANE_CLASS)
    assert wait_until(lambda: alice.text(pane.hwnd) == "hi there", 10), alice.text(pane.hwnd)
    screenshot("chat-connection-callee")

    peer.close()
    status = status_bar(alice, main)
    expected = f"Remote host {net.TESTER_ADDR} closed chat connection."
    assert wait_until(lambda: alice.text(status.hwnd) == expected, 10), alice.text(status.hwnd)
    assert wait_until(lambda: not chat_windows(alice, main), 10)


def test_reset_by_the_caller_leaves_the_program_ready_for_the_next_call(program, net):
    alice = program("alice")
    main = alice.main_window()
    peer = place_call(net, alice, 1)
    assert wait_until(lambda: len(chat_windows(alice, main)) == 1, 10)
    peer.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    peer.close()
    assert wait_until(lambda: not chat_windows(alice, main), 10)
    assert alice.msgbox(timeout=1, stretch=False) is None, "a reset is not worth a box"

    again = place_call(net, alice, 2)
    wins = wait_until(lambda: chat_windows(alice, main) or None, 10)
    assert [w.text for w in wins] == [f"carol@{net.TESTER_ADDR}"]
    again.close()
    assert alice.program.running


DIRECT_CHECK, ADDRESS_EDIT = 123, 121
HANG_UP = 22


def call_by_dialog(caller, callee_address):
    """The caller's Chat Connection dialog, opened by the address on its
    command line, is sent off as a direct connection.  The dialog first
    asks the directory server, which this network does not have: its error
    box is dismissed and the address typed again."""
    caller.msgbox(timeout=15, press=OK)
    dialog = caller.find_window("#32770", "Chat Connection", timeout=20)
    assert dialog, "no Chat Connection dialog"
    caller.set_item_text(dialog, ADDRESS_EDIT, callee_address)
    caller.click(dialog, DIRECT_CHECK)
    caller.command(dialog, OK)


def two_copies_chatting(program, net):
    bob = program("bob", settings={"Mirvak": {"WINDOW": "640 0 620 420 1"}})
    bob_address = f"bob@{bob.addr}"
    alice = program("alice", bob_address, settings={"Mirvak": {"WINDOW": "0 0 620 420 1"}})
    call_by_dialog(alice, bob_address)
    answer_yes(bob)
    alice_main, bob_main = alice.main_window(), bob.main_window()
    alice_wins = wait_until(lambda: chat_windows(alice, alice_main) or None, 15)
    bob_wins = wait_until(lambda: chat_windows(bob, bob_main) or None, 15)
    assert alice_wins and [w.text for w in alice_wins] == [bob_address]
    assert bob_wins and [w.text for w in bob_wins] == [f"alice@{alice.addr}"]
    return alice, bob, alice_main, bob_main, bob_wins[0]


def test_two_copies_chat_and_the_callee_hangs_up(program, net, screenshot):
    alice, bob, alice_main, bob_main, bob_chat = two_copies_chatting(program, net)
    # Typed in A's local pane, shown in B's pane of A.
    local = next(w for w in alice.children(alice_main.hwnd) if w.cls == "MirvakLocal")
    alice.type_chars(local.hwnd, "hello bob")
    pane = next(w for w in bob.children(bob_chat.hwnd) if w.cls == PANE_CLASS)
    assert wait_until(lambda: bob.text(pane.hwnd) == "hello bob", 10), bob.text(pane.hwnd)
    screenshot("chat-connection-two-copies")

    bob.command(bob_chat.hwnd, HANG_UP)
    assert wait_until(lambda: not chat_windows(bob, bob_main), 10)
    status = status_bar(alice, alice_main)
    expected = f"Remote host {bob.addr} closed chat connection."
    assert wait_until(lambda: alice.text(status.hwnd) == expected, 10), alice.text(status.hwnd)
    assert wait_until(lambda: not chat_windows(alice, alice_main), 10)


def test_a_killed_copy_leaves_the_other_consistent(program, net):
    alice, bob, alice_main, _, _ = two_copies_chatting(program, net)
    bob.program.kill()
    assert wait_until(lambda: not chat_windows(alice, alice_main), 15)
    assert alice.msgbox(timeout=1, stretch=False) is None
    assert alice.program.running


def test_call_to_a_scripted_callee_sends_the_exact_talk_and_shows_refusals(program, net):
    """The program calls the tester: its TALK is read field by field, a PORT
    of another id is not taken, and a NACK says why on the status line."""
    callee = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with callee:
        alice = program("alice", f"bob@{net.TESTER_ADDR}")
        call_by_dialog(alice, f"bob@{net.TESTER_ADDR}")
        conn = accept(callee, timeout=15)
        assert conn, "no call arrived"
        with conn:
            word, data = read_request(conn, timeout=15)
            talk = TalkRequest.parse(data)
            assert (word, talk.user, talk.count, talk.version) == ("TALK", "bob", 1, PROGRAM_VERSION)
            assert (talk.handle, talk.caps, talk.address) == ("Alice", 0, f"alice@{alice.addr}")
            assert data == talk.build(), "bytes behind the texts are zero"

            main = alice.main_window()
            status = status_bar(alice, main)
            conn.sendall(build_port(talk.conn_id ^ 1))
            assert wait_until(lambda: alice.text(status.hwnd) == "Bad TALK port packet received.", 10), \
                alice.text(status.hwnd)
            assert len(chat_windows(alice, main)) == 1

            conn.sendall(build_nack(talk.conn_id, 13))
            expected = (f"Requested user at remote host {net.TESTER_ADDR} is already Mirvaking "
                        "with the max allowable.")
            assert wait_until(lambda: alice.text(status.hwnd) == expected, 10), alice.text(status.hwnd)
            assert wait_until(lambda: not chat_windows(alice, main), 10)

"""File and picture transfers of a real copy: with a scripted peer on the
tester host (written from the wire layouts in transfer_peers.py) and
between two real copies."""

import os
import struct
import time

from harness import COMMAND_PORT, accept, escape, wait_until
from peers import build_nack, build_port, read_reply, read_request, recv_exact
from transfer_peers import (FILE_BUSY, FILE_CANNOT_START, FILE_DECLINED, FILEREQ_NO, KIND_FILE, KIND_PICTURE,
                            PICTURE_BUSY, PICTURE_CANNOT_START, answer_file_request, chat_with, parse_request,
                            read_until_closed, send_data, take_connect_back, xfer_record)

DOWNLOAD = r"C:\down"
REMOTE_CLASS = "MirvakRemote"
POPUP_CLASS = "MVFileXfer"
TRANSMIT_CLASS = "MirvakTransmit"
VIEWER_CLASS = "MirvakPics"
SEND = 1
PEER_PICTURE = 28
WM_TIMER, WM_LBUTTONUP = 0x0113, 0x0202
# The file name box of the open-file dialog (a combo box, or an edit in
# older layouts) and its OK.
FILE_DIALOG_NAMES, FILE_DIALOG_OK = (1148, 1152), 1
OK_BUTTON = 1


def status_text(host):
    main = host.main_window()
    bar = next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus")
    return host.text(bar.hwnd)


def wait_status(host, expected, timeout=15):
    assert wait_until(lambda: status_text(host) == expected, timeout), status_text(host)


def settings(download=True, **keys):
    mirvak = {"DOWNLOAD_DIR": DOWNLOAD + "\\"} if download else {}
    mirvak.update(keys)
    return {"Mirvak": mirvak}


def downloaded(host, name):
    return host.cpath(DOWNLOAD + "\\" + name)


def payload(size, seed):
    return bytes((i * 31 + seed + (i >> 8)) & 0xFF for i in range(size))


def test_scripted_peer_sends_files_on_both_roads(program, net, screenshot):
    """In-band request with the connect-back, then a request on the command
    port for the same name (the overwrite question), then a hostile name:
    every file lands byte for byte inside the download directory."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener, chat_with(net, alice, 0x11111111) as peer:
        first = payload(70000, 1)
        peer.send_record(xfer_record(0x0A0B0C0D, len(first), "report.bin"))
        dialog = alice.find_window("#32770", "File Request", timeout=20)
        assert dialog
        screenshot("transfer-file-request")
        shown = answer_file_request(alice)
        assert shown == (f"carol@{net.TESTER_ADDR}", "report.bin", "70000")
        with take_connect_back(listener, 0x0A0B0C0D) as data_conn:
            assert alice.find_window(POPUP_CLASS, timeout=10)
            send_data(data_conn, first)
            wait_status(alice, "File transfer complete.")
            assert read_until_closed(data_conn) == b""
        assert downloaded(alice, "report.bin").read_bytes() == first

        # The same name on the command port: the user agrees to replace it.
        second = payload(5000, 2)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x0B0B0B0B, len(second), "report.bin"))
            answer_file_request(alice)
            box = alice.msgbox(timeout=15, press=6)
            assert box.text.endswith("report.bin\nThis file already exists.\n\nReplace existing file?"), box
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.request_id, reply.value) == ("PORT", 0x0B0B0B0B, 0)
            send_data(conn, second)
            wait_status(alice, "File transfer complete.")
        assert downloaded(alice, "report.bin").read_bytes() == second

        # A path in front of the name is dropped; declining the overwrite
        # question refuses with 8 and the next request is asked normally.
        third = payload(300, 3)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x0C0C0C0C, len(third), "..\\evil.txt"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).request_id == 0x0C0C0C0C
            send_data(conn, third)
            wait_status(alice, "File transfer complete.")
        assert downloaded(alice, "evil.txt").read_bytes() == third
        assert not alice.cpath(r"C:\evil.txt").exists()

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x0D0D0D0D, 10, "evil.txt"))
            answer_file_request(alice)
            alice.msgbox(timeout=15, press=7)
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", FILE_CANNOT_START)
        wait_status(alice, "File already exists.  Transfer cancelled.")
        assert downloaded(alice, "evil.txt").read_bytes() == third
        assert alice.program.running


def test_refusals_and_the_busy_rule(program, net):
    """No: NACK 7; a second request while the dialog is open: NACK 6 at once
    without a second dialog; a device name: NACK 8; FILE_REQUEST 2: NACK 7
    without a dialog."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    with chat_with(net, alice, 0x22222222) as peer:
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as first:
            first.sendall(xfer_record(0x100, 10, "a.txt"))
            assert alice.find_window("#32770", "File Request", timeout=20)
            with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as second:
                second.sendall(xfer_record(0x101, 10, "b.txt"))
                reply = read_reply(second, timeout=10)
                assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x101, FILE_BUSY)
            # In-band too: busy while the dialog is open.
            peer.send_record(xfer_record(0x102, 10, "c.txt"))
            nack = peer.wait_record("NACK")
            assert nack.data == build_nack(0x102, FILE_BUSY)
            answer_file_request(alice, FILEREQ_NO)
            reply = read_reply(first, timeout=10)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x100, FILE_DECLINED)

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x103, 10, "CON"))
            answer_file_request(alice)
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", FILE_CANNOT_START)
        wait_status(alice, "Error opening file.  Transfer cancelled.")

        # Accepted, then silence: the receive gives up after its 60 ticks.
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x104, 10, "quiet.txt"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(b"12345")
            assert wait_until(lambda: downloaded(alice, "quiet.txt").stat().st_size == 5, 10)
            worker = alice.find_window("MirvakReceive", timeout=5)
            for _ in range(61):
                if alice.probe_rc("post", worker, WM_TIMER, 1, 0)[0] != 0:
                    break
            wait_status(alice, "Timeout during file transfer.  Halting receive.")
            assert alice.find_window("MirvakReceive") is None
            assert read_until_closed(conn) == b""
        assert downloaded(alice, "quiet.txt").read_bytes() == b"12345"
        assert alice.program.running
    alice.stop()

    bob = program("bob", settings=settings(FILE_REQUEST="2"))
    bob.main_window()
    with chat_with(net, bob, 0x33333333) as peer:
        with net.connect(net.tester, bob.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x200, 10, "x.txt"))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", FILE_DECLINED)
        peer.send_record(xfer_record(0x201, 10, "y.txt"))
        assert peer.wait_record("NACK").data == build_nack(0x201, FILE_DECLINED)
        assert bob.find_window("#32770", "File Request") is None


def choose_file(host, path, timeout=20):
    """Answers the send's open-file dialog with a path."""
    dialog = host.find_window("#32770", "File Transfer File Select", timeout=timeout)
    assert dialog, "no open-file dialog"
    for control in FILE_DIALOG_NAMES:
        if host.probe_rc("setitemtext", dialog, control, escape(path))[0] == 0:
            break
    else:
        raise AssertionError("no file name box in the open-file dialog")
    host.command(dialog, FILE_DIALOG_OK)


def call_scripted_callee(host, net, callee):
    """The program calls the tester (its connection is outgoing; the peer
    never says its version): returns the accepted chat socket."""
    host.msgbox(timeout=15, press=OK_BUTTON)
    dialog = host.find_window("#32770", "Chat Connection", timeout=20)
    assert dialog, "no Chat Connection dialog"
    host.set_item_text(dialog, 121, f"bob@{net.TESTER_ADDR}")
    host.click(dialog, 123)
    host.command(dialog, OK_BUTTON)
    conn = accept(callee, timeout=15)
    assert conn, "no call arrived"
    word, data = read_request(conn, timeout=15)
    assert word == "TALK"
    conn.sendall(build_port(struct.unpack_from(">I", data, 4)[0]))
    wait_until(lambda: host.find_window(REMOTE_CLASS) is not None, 10)
    return conn



def start_send(host, callee, path):
    """Send on the main window, the file chosen; returns the data
    connection and the request read from it."""
    host.command(host.main_window().hwnd, SEND)
    choose_file(host, path)
    conn = accept(callee, timeout=15)
    assert conn, "no transfer request arrived"
    word, data = read_request(conn, timeout=10)
    return conn, parse_request(data)


def test_real_copy_sends_to_a_scripted_receiver(program, net, screenshot):
    """The direct road to a peer of unknown version (the 26-byte FILE form),
    a PORT of another id, the pop-up and its CANCEL, a refusal, a complete
    send and the reply time-out."""
    callee = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    # Large enough that the socket fills up while the receiver waits: the
    # pieces that would block are sent again from the file.
    content = payload(1500000, 7)
    with callee:
        alice = program("alice", f"bob@{net.TESTER_ADDR}", settings=settings())
        source = alice.cpath(r"C:\send\data.bin")
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_bytes(content)
        chat = call_scripted_callee(alice, net, callee)
        with chat:
            conn, (word, rid, size, name, flags) = start_send(alice, callee, r"C:\send\data.bin")
            assert (word, size, name, flags) == ("FILE", len(content), "data.bin", KIND_FILE)
            wait_status(alice, "File transfer requested. Waiting for response.")
            popup = alice.find_window(POPUP_CLASS, timeout=10)
            assert popup and alice.text(popup).startswith("Mirvak - File Transfer")
            screenshot("transfer-progress-popup")
            conn.sendall(build_port(rid ^ 0xFF))
            wait_status(alice, "Bad port packet received.")
            # CANCEL ends the transfer: the pop-up and the worker go, the
            # data connection closes.
            alice.post(popup, WM_LBUTTONUP, 0, (170 << 16) | 180)
            assert wait_until(lambda: alice.find_window(POPUP_CLASS) is None, 10)
            assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 10)
            assert read_until_closed(conn) == b""
            conn.close()

            conn, (_, rid, _, _, _) = start_send(alice, callee, r"C:\send\data.bin")
            conn.sendall(build_nack(rid, FILE_DECLINED))
            wait_status(alice, rf"Transfer of C:\send\data.bin declined by remote host {net.TESTER_ADDR}.")
            assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 10)
            conn.close()

            conn, (_, rid, size, _, _) = start_send(alice, callee, r"C:\send\data.bin")
            conn.sendall(build_port(rid))
            time.sleep(1.0)
            assert recv_exact(conn, size, timeout=60) == content
            box = alice.msgbox(timeout=15)
            assert box and box.text == "File send complete.  Waiting for receive completion."
            conn.close()
            wait_status(alice, f"Remote host {net.TESTER_ADDR} closed file transfer connection.")
            assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 10)
            assert wait_until(lambda: alice.msgbox(timeout=0) is None, 10)

            # No reply: the ticks counted while waiting end the send.
            conn, _ = start_send(alice, callee, r"C:\send\data.bin")
            worker = alice.find_window(TRANSMIT_CLASS, timeout=5)
            # The main window's own ticks count too, so the window may go
            # before the last of these.
            for _ in range(46):
                if alice.probe_rc("post", worker, WM_TIMER, 1, 0)[0] != 0:
                    break
            wait_status(alice, f"Timeout waiting for remote host {net.TESTER_ADDR} to respond to transfer request.")
            assert alice.find_window(TRANSMIT_CLASS) is None
            conn.close()
        assert alice.program.running


def jpeg_bytes(width, height, seed):
    """A small real JPEG (no bigger than a peer may send)."""
    import io

    from PIL import Image
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 7 + seed) % 256, (y * 5) % 256, ((x + y) * 3) % 256)
                 for y in range(height) for x in range(width)])
    out = io.BytesIO()
    img.save(out, "JPEG", quality=70)
    return out.getvalue()


def chat_window(host):
    main = host.main_window()
    wins = wait_until(lambda: [w for w in host.children(main.hwnd) if w.cls == REMOTE_CLASS] or None, 15)
    assert wins, f"no chat window on {host.name}"
    return wins[0]


def viewers(host):
    return [w for w in host.top_windows(all=True) if w.cls == VIEWER_CLASS]


def test_two_copies_send_a_file_and_fetch_pictures(program, net, screenshot):
    """Alice calls Bob.  Bob's chat window sends a file (in the stream, with
    Alice's connect-back); each fetches the other's picture (Bob's request
    reaches Alice's direct road, Alice's goes in-band); a damaged picture
    shows an error instead of a viewer."""
    bob = program("bob", settings=settings(SELF_PICT=r"C:\pics\bob.jpg", WINDOW="640 0 620 420 1"))
    bob_address = f"bob@{bob.addr}"
    alice = program("alice", bob_address,
                    settings=settings(SELF_PICT=r"C:\pics\alice.jpg", WINDOW="0 0 620 420 1"))
    alice_picture, bob_picture = jpeg_bytes(96, 64, 1), jpeg_bytes(40, 30, 2)
    for host, name, data in ((alice, "alice.jpg", alice_picture), (bob, "bob.jpg", bob_picture)):
        path = host.cpath(rf"C:\pics\{name}")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    assert len(alice_picture) <= 10240 and len(bob_picture) <= 10240
    os.makedirs(downloaded(alice, ""), exist_ok=True)

    alice.msgbox(timeout=15, press=OK_BUTTON)
    dialog = alice.find_window("#32770", "Chat Connection", timeout=20)
    alice.set_item_text(dialog, 121, bob_address)
    alice.click(dialog, 123)
    alice.command(dialog, OK_BUTTON)
    request = bob.find_window("#32770", timeout=20)
    bob.click(request, 133)
    bob.command(request, OK_BUTTON)
    alice_chat, bob_chat = chat_window(alice), chat_window(bob)

    content = payload(40000, 9)
    source = bob.cpath(r"C:\send\notes.dat")
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_bytes(content)
    bob.command(bob_chat.hwnd, SEND)
    choose_file(bob, r"C:\send\notes.dat")
    shown = answer_file_request(alice)
    assert shown == (f"bob@{bob.addr}", "notes.dat", "40000")
    wait_status(alice, "File transfer complete.")
    assert downloaded(alice, "notes.dat").read_bytes() == content
    # The sender's end-of-file box goes with the receiver's close.
    assert wait_until(lambda: bob.find_window(TRANSMIT_CLASS) is None, 15)
    assert wait_until(lambda: bob.msgbox(timeout=0) is None, 10)

    bob.command(bob_chat.hwnd, PEER_PICTURE)
    assert wait_until(lambda: viewers(bob) or None, 20), status_text(bob)
    viewer = viewers(bob)[0]
    assert viewer.text == "Alice"
    alice.command(alice_chat.hwnd, PEER_PICTURE)
    assert wait_until(lambda: viewers(alice) or None, 20), status_text(alice)
    assert viewers(alice)[0].text == "Bob"
    screenshot("transfer-picture-viewer")

    # Save writes the JPEG as it came, under the name typed (no extension
    # added), and records it; the next Picture offers the saved copy.
    bob.command(viewer.hwnd, 721)
    save = bob.find_window("#32770", "Save As", timeout=20)
    assert save, "no save dialog"
    for control in FILE_DIALOG_NAMES:
        if bob.probe_rc("setitemtext", save, control, escape(r"C:\pics\alice-saved"))[0] == 0:
            break
    bob.command(save, FILE_DIALOG_OK)
    assert wait_until(lambda: not viewers(bob), 10)
    assert bob.cpath(r"C:\pics\alice-saved").read_bytes() == alice_picture
    assert bob.read_settings().get("PICTURES", {}).get(f"alice@{alice.addr}") == r"C:\pics\alice-saved"
    bob.command(bob_chat.hwnd, PEER_PICTURE)
    box = bob.msgbox(timeout=15, press=6)
    assert box.text.startswith("Display locally saved picture file?"), box
    assert wait_until(lambda: viewers(bob) or None, 10)
    assert viewers(bob)[0].text == "Alice"
    bob.command(viewers(bob)[0].hwnd, 722)
    assert wait_until(lambda: not viewers(bob), 10)

    # A damaged picture: the receiver says so and opens no viewer.
    alice.cpath(r"C:\pics\alice.jpg").write_bytes(b"\xff\xd8\xff\xe0" + bytes(range(256)) * 8)
    bob.command(bob_chat.hwnd, PEER_PICTURE)
    bob.msgbox(timeout=15, press=7)
    wait_status(bob, "Unable to display JPEG picture file.", timeout=20)
    assert not viewers(bob)
    assert bob.program.running and alice.program.running


def test_pictures_with_a_scripted_peer(program, net):
    """The peer called Alice: its GPIC gets Alice's picture in-band with the
    connect-back; its own picture comes on Alice's command port, where more
    bytes than announced are cut off, a second request is busy and an
    oversized claim cannot start."""
    picture = jpeg_bytes(48, 32, 5)
    alice = program("alice", settings=settings(SELF_PICT=r"C:\pics\alice.jpg"))
    path = alice.cpath(r"C:\pics\alice.jpg")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(picture)
    alice.main_window()
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener, chat_with(net, alice, 0x44444444) as peer:
        peer.send_record(struct.pack("<4sI", b"GPIC", 8))
        xfer = peer.wait_record("XFER")
        word, rid, size, name, flags = parse_request(xfer.data)
        assert (size, name, flags) == (len(picture), "", KIND_PICTURE)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as back:
            back.sendall(build_port(rid))
            assert recv_exact(back, size, timeout=15) == picture
        wait_status(alice, f"Remote host {net.TESTER_ADDR} closed picture file transfer connection.")

        # The peer's picture on the command port.
        ours = jpeg_bytes(32, 24, 6)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x300, len(ours), flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.request_id) == ("PORT", 0x300)
            with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as second:
                second.sendall(xfer_record(0x301, len(ours), flags=KIND_PICTURE))
                reply = read_reply(second, timeout=10)
                assert (reply.word, reply.reason) == ("NACK", PICTURE_BUSY)
            conn.sendall(ours + b"\0" * 5000)
            assert wait_until(lambda: viewers(alice) or None, 15), status_text(alice)
            assert viewers(alice)[0].text == "Carol"
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x302, 20000, flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", PICTURE_CANNOT_START)
        wait_status(alice, "Unable to allocate enough memory for picture.")
        assert alice.program.running

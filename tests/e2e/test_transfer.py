"""File and picture transfers of a real copy: with a scripted peer on the
tester host (written from the wire layouts in transfer_peers.py) and
between two real copies."""

import os
import socket
import struct
import time

from harness import COMMAND_PORT, PROGRAM_DIR, accept, wait_until
from peers import build_nack, build_port, read_reply, read_request, recv_exact
from transfer_peers import (FILE_BUSY, FILE_CANNOT_START, FILE_DECLINED, FILEREQ_NO, KIND_FILE, KIND_PICTURE,
                            PICTURE_BUSY, PICTURE_CANNOT_START, answer_file_request, chat_with, fill_file_dialog,
                            parse_request, read_until_closed, send_data, take_connect_back, xfer_record)

DOWNLOAD = r"C:\down"
REMOTE_CLASS = "MirvakRemote"
POPUP_CLASS = "MVFileXfer"
TRANSMIT_CLASS = "MirvakTransmit"
VIEWER_CLASS = "MirvakPics"
SEND = 1
PEER_PICTURE = 28
WM_ENDSESSION, WM_TIMER, WM_LBUTTONUP = 0x0016, 0x0113, 0x0202
# The file name box of the open-file dialog (a combo box, or an edit in
# older layouts) and its OK.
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


def listing(host):
    """The names in the download directory."""
    return sorted(os.listdir(downloaded(host, "")))


def received_so_far(host, before):
    """Bytes a receive has written so far: the file it writes is the one in
    the download directory that was not there before."""
    new = [p for p in downloaded(host, "").iterdir() if p.name not in before]
    return new[0].stat().st_size if len(new) == 1 else None


def post_ticks(host, window, count):
    """The main window's relayed ticks, posted to a window at once; a
    worker window may go before the last of them."""
    host.probe_rc("post", window, WM_TIMER, 1, 0, count)


def clear_status(host):
    host.probe("setitemtext", host.main_window().hwnd, 150, "-")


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

        # Accepted, then silence: the receive gives up after its 60 ticks
        # and keeps nothing of what came.
        before = listing(alice)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x104, 10, "quiet.txt"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(b"12345")
            assert wait_until(lambda: received_so_far(alice, before) == 5, 10)
            post_ticks(alice, alice.find_window("MirvakReceive", timeout=5), 61)
            wait_status(alice, "Timeout during file transfer.  Halting receive.")
            assert alice.find_window("MirvakReceive") is None
            assert read_until_closed(conn) == b""
        assert listing(alice) == before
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


def choose_file(host, path):
    """Answers the send's open-file dialog with a path."""
    fill_file_dialog(host, "File Transfer File Select", path)


def copy_with_a_file(program, net, path, content):
    """A copy that calls the scripted callee on the tester host at its
    start, with a file to send at path."""
    alice = program("alice", f"bob@{net.TESTER_ADDR}", settings=settings())
    source = alice.cpath(path)
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_bytes(content)
    return alice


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
    # Large enough that the socket fills up while the receiver waits, over
    # several of the sender's pieces: what the socket did not take is read
    # again from the file, and every byte must still arrive in its place.
    content = os.urandom((20 << 20) + 4321)
    with callee:
        alice = copy_with_a_file(program, net, r"C:\send\data.bin", content)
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

            # No reply: the ticks counted while waiting end the send, but
            # only once the receiver's 90-tick dialog is over, whatever the
            # receiver's version (this one never told its own).
            conn, _ = start_send(alice, callee, r"C:\send\data.bin")
            worker = alice.find_window(TRANSMIT_CLASS, timeout=5)
            post_ticks(alice, worker, 91)
            assert alice.find_window(TRANSMIT_CLASS) == worker, "the send gave up before the peer's dialog could"
            # The main window's own ticks count too, so the window may go
            # before the last of these.
            for _ in range(30):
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
    fill_file_dialog(bob, "Save As", r"C:\pics\alice-saved")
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

        # A picture nobody asked for is refused on both roads.
        ours = jpeg_bytes(32, 24, 6)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x2FF, len(ours), flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x2FF, PICTURE_CANNOT_START)
        seen = len(peer.reader.records)
        peer.send_record(xfer_record(0x2FE, len(ours), flags=KIND_PICTURE))
        nack = peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "NACK"), None))
        assert nack.data == build_nack(0x2FE, PICTURE_CANNOT_START)
        assert not viewers(alice)

        # Alice asks for the peer's picture; it comes on her command port.
        alice_chat = chat_window(alice)
        seen = len(peer.reader.records)
        alice.command(alice_chat.hwnd, PEER_PICTURE)
        peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "GPIC"), None))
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
        # One ask brings one picture.
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x303, len(ours), flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", PICTURE_CANNOT_START)
        seen = len(peer.reader.records)
        alice.command(alice_chat.hwnd, PEER_PICTURE)
        peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "GPIC"), None))
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x302, 20000, flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", PICTURE_CANNOT_START)
        wait_status(alice, "Unable to allocate enough memory for picture.")
        assert alice.program.running


def send_tolerant(conn, data, piece=777):
    """The sender's data in odd pieces, without a close; a receiver that
    closes at the announced size may reset what follows."""
    try:
        for i in range(0, len(data), piece):
            conn.sendall(data[i:i + piece])
    except (BrokenPipeError, ConnectionResetError):
        pass


def test_the_receiver_takes_exactly_the_announced_size_and_closes(program, net):
    """Each file lands whole under its name, and the receiver itself
    closes the data connection at the size: it never waits for the
    sender's close, never reads beyond the size (a sender that sends more
    gets the file cut there), and an empty file is complete at once."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    cases = [(0, 0), (1023, 0), (1024, 0), (1025, 0), (300000, 0), (1025, 5000), (0, 700), (1024, 1)]
    with chat_with(net, alice, 0x51515151):
        for n, (size, extra) in enumerate(cases):
            name = f"size{n}.bin"
            data = payload(size + extra, n)
            clear_status(alice)
            with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
                conn.sendall(xfer_record(0x600 + n, size, name))
                answer_file_request(alice)
                reply = read_reply(conn, timeout=10)
                assert (reply.word, reply.request_id) == ("PORT", 0x600 + n)
                send_tolerant(conn, data)
                assert read_until_closed(conn) == b"", (size, extra)
            wait_status(alice, "File transfer complete.")
            assert downloaded(alice, name).read_bytes() == data[:size], (size, extra)
        assert listing(alice) == sorted(f"size{n}.bin" for n in range(len(cases)))
        assert alice.program.running


def install_offer(host, timeout=20):
    """The sound installation offer for a received WAV file: what it names;
    the offer is declined."""
    dialog = host.find_window("#32770", "SnapInstall WAV Sound", timeout=timeout)
    assert dialog, "no SnapInstall dialog"
    shown = host.dlg_text(dialog, 1003)
    host.command(dialog, 2)
    return shown


def test_an_unfinished_receive_keeps_the_old_file_and_offers_nothing(program, net):
    """Whatever ends a receive before the announced size - the sender's
    close or reset, the user's cancel, the time-out, a connect-back that
    finds no sender, the chat closing - the status line says it did not
    complete, the file being replaced is left exactly as it was, nothing
    else stays in the download directory and no sound is offered."""
    alice = program("alice", settings=settings(SOUNDS_DIR=DOWNLOAD))
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    old = payload(4000, 99)
    downloaded(alice, "keep.wav").write_bytes(old)
    size = 200000
    half = payload(size // 2, 5)
    incomplete = f"File transfer incomplete.  {len(half)} of {size} bytes received."

    def command_port_request(request_id):
        conn = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        conn.sendall(xfer_record(request_id, size, "keep.wav"))
        answer_file_request(alice)
        alice.msgbox(timeout=15, press=6)  # replace the file: yes
        assert read_reply(conn, timeout=10).word == "PORT"
        return conn

    def half_sent(conn):
        conn.sendall(half)
        assert wait_until(lambda: received_so_far(alice, before) == len(half), 15)

    def sender_closes(conn):
        half_sent(conn)
        conn.shutdown(socket.SHUT_WR)
        return {incomplete}

    def sender_resets(conn):
        half_sent(conn)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
        return {"Error during file transfer. Halting receive.", incomplete}

    def receiver_cancels(conn):
        half_sent(conn)
        popup = alice.find_window(POPUP_CLASS, timeout=10)
        alice.post(popup, WM_LBUTTONUP, 0, (170 << 16) | 180)
        return {f"File transfer cancelled.  {len(half)} of {size} bytes received."}

    def times_out(conn):
        half_sent(conn)
        post_ticks(alice, alice.find_window("MirvakReceive", timeout=5), 61)
        return {"Timeout during file transfer.  Halting receive."}

    with chat_with(net, alice, 0x52525252) as peer:
        for n, end in enumerate([sender_closes, sender_resets, receiver_cancels, times_out]):
            before = listing(alice)
            clear_status(alice)
            conn = command_port_request(0x700 + n)
            texts = end(conn)
            assert wait_until(lambda: status_text(alice) in texts, 15), (end.__name__, status_text(alice))
            assert wait_until(lambda: alice.find_window("MirvakReceive") is None, 10)
            conn.close()
            assert downloaded(alice, "keep.wav").read_bytes() == old, end.__name__
            assert listing(alice) == before, end.__name__

        # In the stream, with nobody listening for the connect-back: the
        # sender gave up before the user said Yes.
        clear_status(alice)
        peer.send_record(xfer_record(0x710, size, "keep.wav"))
        answer_file_request(alice)
        alice.msgbox(timeout=15, press=6)
        wait_status(alice, "Error during file transfer. Halting receive.")
        assert downloaded(alice, "keep.wav").read_bytes() == old
        assert listing(alice) == before

        # A whole file is offered as a sound: the first offer is this one.
        good = payload(3000, 7)
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x711, len(good), "good.wav"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(good)
            assert read_until_closed(conn) == b""
        assert "good.wav" in install_offer(alice)
        assert downloaded(alice, "good.wav").read_bytes() == good

        # The chat closing in the middle ends the receive the same way.
        before = listing(alice)
        clear_status(alice)
        conn = command_port_request(0x712)
        half_sent(conn)
        peer.close()
        wait_status(alice, incomplete)
        assert wait_until(lambda: alice.find_window("MirvakReceive") is None, 10)
        conn.close()
    assert downloaded(alice, "keep.wav").read_bytes() == old
    assert listing(alice) == before
    assert alice.find_window("#32770", "SnapInstall WAV Sound") is None
    assert alice.program.running


def test_a_file_request_dialog_ends_with_its_requester_or_its_time(program, net):
    """A requester on the command port that hangs up ends its dialog as
    declined; a dialog left alone for 90 ticks declines with NACK 7; the
    next request is asked normally."""
    alice = program("alice", settings=settings())
    main = alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    with chat_with(net, alice, 0x53535353):
        conn = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
        conn.sendall(xfer_record(0x800, 10, "gone.txt"))
        assert alice.find_window("#32770", "File Request", timeout=20)
        conn.close()
        assert wait_until(lambda: alice.find_window("#32770", "File Request") is None, 15), "dialog still up"
        wait_status(alice, "Connection to host requesting file transfer terminated.")

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x801, 10, "late.txt"))
            assert alice.find_window("#32770", "File Request", timeout=20)
            post_ticks(alice, main.hwnd, 91)
            reply = read_reply(conn, timeout=20)
            assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0x801, FILE_DECLINED)
        assert alice.find_window("#32770", "File Request") is None

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x802, 3, "next.txt"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(b"abc")
            assert read_until_closed(conn) == b""
        assert downloaded(alice, "next.txt").read_bytes() == b"abc"
    assert listing(alice) == ["next.txt"]


def send_in_pieces(conn, data, cut):
    """A reply in two TCP segments."""
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn.sendall(data[:cut])
    time.sleep(0.3)  # lets the first piece be read on its own
    conn.sendall(data[cut:])


def test_the_sender_gathers_a_reply_that_comes_in_pieces(program, net):
    """The direct road: PORT and NACK split across segments are read whole
    (the busy and cannot-start texts, then an accepted send)."""
    callee = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    content = payload(50000, 11)
    with callee:
        alice = copy_with_a_file(program, net, r"C:\send\piece.bin", content)
        with call_scripted_callee(alice, net, callee):
            for reason, text in ((FILE_BUSY, f"Remote host {net.TESTER_ADDR} file transfer service busy."),
                                 (FILE_CANNOT_START,
                                  f"Remote host {net.TESTER_ADDR} unable to start file transfer service.")):
                conn, (_, rid, _, _, _) = start_send(alice, callee, r"C:\send\piece.bin")
                clear_status(alice)
                send_in_pieces(conn, build_nack(rid, reason), 5)
                wait_status(alice, text)
                assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 10)
                conn.close()
            conn, (_, rid, size, _, _) = start_send(alice, callee, r"C:\send\piece.bin")
            send_in_pieces(conn, build_port(rid), 4)
            wait_status(alice, "Transfer accepted.  Sending file.")
            assert recv_exact(conn, size, timeout=30) == content
            alice.msgbox(timeout=15)
            conn.close()
            assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 10)
        assert alice.program.running


def test_a_send_in_the_stream_waits_for_a_slow_answer_from_its_own_peer(program, net):
    """A peer of this version that called: the request goes in the stream
    (a 20-character name cut to 13) and the send still waits after 91 ticks,
    longer than the peer's 90-tick dialog; connect-backs with another id or
    from a third host are not taken; the right one gets the file."""
    alice = program("alice", settings=settings())
    alice.main_window()
    name = "abcdefghijklmnopqrst.bin"
    content = payload(70000, 12)
    source = alice.cpath(rf"C:\send\{name}")
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_bytes(content)
    with chat_with(net, alice, 0x54545454) as peer:
        seen = len(peer.reader.records)
        alice.command(chat_window(alice).hwnd, SEND)
        choose_file(alice, rf"C:\send\{name}")
        xfer = peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "XFER"), None))
        _, rid, size, announced, flags = parse_request(xfer.data)
        assert (size, announced, flags) == (len(content), name[:13], KIND_FILE)
        worker = alice.find_window(TRANSMIT_CLASS, timeout=5)

        # Another id, and the right id from a third host: neither is the
        # send's (each is hung up on after the grace of a refused caller).
        mallory = net.add_host("mallory")
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as wrong, \
                net.connect(mallory.ns, alice.addr, COMMAND_PORT, timeout=10) as third:
            wrong.sendall(build_port(rid ^ 0x5A5A))
            third.sendall(build_port(rid))
            assert read_until_closed(wrong) == b""
            assert read_until_closed(third) == b""
        post_ticks(alice, worker, 91)
        assert alice.find_window(TRANSMIT_CLASS) == worker, "the send gave up before the peer's dialog could"

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as back:
            back.sendall(build_port(rid))
            assert recv_exact(back, size, timeout=30) == content
            alice.msgbox(timeout=15)
        assert wait_until(lambda: alice.find_window(TRANSMIT_CLASS) is None, 15)

        # Without an answer the send still ends, on the 121st tick.
        seen = len(peer.reader.records)
        alice.command(chat_window(alice).hwnd, SEND)
        choose_file(alice, rf"C:\send\{name}")
        peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "XFER"), None))
        post_ticks(alice, alice.find_window(TRANSMIT_CLASS, timeout=5), 121)
        wait_status(alice, f"Timeout waiting for remote host {net.TESTER_ADDR} to respond to transfer request.")
    assert alice.program.running


def test_the_picture_sender_limits_refusals_and_time_outs(program, net):
    """The own picture: 10241 bytes is refused with its box and nothing is
    sent, 10240 is sent; NACK 22 and 24 show their texts; no reply ends on
    the 46th tick; a receiver that takes the picture and never closes is
    given up after 60 ticks, and the next GPIC is served again."""
    alice = program("alice", settings=settings(SELF_PICT=r"C:\pics\alice.jpg"))
    alice.main_window()
    picture = alice.cpath(r"C:\pics\alice.jpg")
    picture.parent.mkdir(parents=True, exist_ok=True)
    gpic = struct.pack("<4sI", b"GPIC", 8)
    with chat_with(net, alice, 0x55555555) as peer:
        def ask():
            seen = len(peer.reader.records)
            peer.send_record(gpic)
            return seen

        def request_after_ask():
            """The picture request that answers a GPIC: (id, size, flags)."""
            seen = ask()
            xfer = peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "XFER"), None))
            _, rid, size, _, flags = parse_request(xfer.data)
            return rid, size, flags

        def taken_by_connect_back(rid):
            back = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
            back.sendall(build_port(rid))
            assert recv_exact(back, len(content), timeout=15) == content
            return back

        picture.write_bytes(payload(10241, 1))
        seen = ask()
        box = alice.msgbox(timeout=15, press=OK_BUTTON)
        assert box.text == r"File C:\pics\alice.jpg exceeds maximum allowable size for picture file.", box
        peer.receive(1.0)
        assert not [x for x in peer.reader.records[seen:] if x.word == "XFER"]

        content = payload(10240, 2)
        picture.write_bytes(content)
        for reason, text in ((PICTURE_BUSY, f"Remote host {net.TESTER_ADDR} picture file transfer service busy."),
                             (PICTURE_CANNOT_START,
                              f"Remote host {net.TESTER_ADDR} unable to start picture file transfer service.")):
            rid, size, flags = request_after_ask()
            assert (size, flags) == (len(content), KIND_PICTURE)
            peer.send_record(build_nack(rid, reason))
            wait_status(alice, text)
            assert wait_until(lambda: alice.find_window("MirvakPicsXmit") is None, 10)

        request_after_ask()
        post_ticks(alice, alice.find_window("MirvakPicsXmit", timeout=5), 46)
        wait_status(alice, f"Timeout waiting for remote host {net.TESTER_ADDR} to respond to Picture transfer request.")

        # Taken, never closed: the sender lets go after its 60 ticks.
        with taken_by_connect_back(request_after_ask()[0]) as back:
            post_ticks(alice, alice.find_window("MirvakPicsXmit", timeout=5), 61)
            assert read_until_closed(back, timeout=15) == b""
        assert wait_until(lambda: alice.find_window("MirvakPicsXmit") is None, 10)

        with taken_by_connect_back(request_after_ask()[0]):
            pass
        wait_status(alice, f"Remote host {net.TESTER_ADDR} closed picture file transfer connection.")
    assert alice.program.running


def test_a_saved_picture_key_is_clean_and_a_failed_save_keeps_the_viewer(program, net):
    """The peer's address becomes the [PICTURES] key with nothing that
    could reach into the settings file; a Save that cannot write, or whose
    sender is gone, says so and the viewer stays open with the picture."""
    alice = program("alice", settings=settings())
    alice.main_window()
    pics = alice.cpath(r"C:\pics")
    pics.mkdir(parents=True, exist_ok=True)
    caller = "ev=il[x];y"
    ours = jpeg_bytes(40, 30, 8)
    with chat_with(net, alice, 0x56565656, caller=caller) as peer:
        chat = chat_window(alice)
        seen = len(peer.reader.records)
        alice.command(chat.hwnd, PEER_PICTURE)
        peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "GPIC"), None))
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0x900, len(ours), flags=KIND_PICTURE))
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(ours)
            assert wait_until(lambda: viewers(alice) or None, 15), status_text(alice)
        viewer = viewers(alice)[0].hwnd

        def save_as(path):
            alice.command(viewer, 721)
            fill_file_dialog(alice, "Save As", path)

        # A device name, which no file can take (the dialog first asks
        # whether to replace what it takes for an existing file).
        save_as(r"C:\pics\nul")
        box = alice.msgbox(timeout=15, press=6)
        assert box and box.text.startswith("File already exists."), box
        assert wait_until(lambda: alice.find_window("#32770", "Save As") is None, 10)
        box = alice.msgbox(timeout=15, press=OK_BUTTON)
        assert box and box.text == r"Cannot save picture file C:\pics\nul.", box
        assert [w.hwnd for w in viewers(alice)] == [viewer]

        save_as(r"C:\pics\carol.jpg")
        assert wait_until(lambda: not viewers(alice), 10)
        assert alice.cpath(r"C:\pics\carol.jpg").read_bytes() == ours
        raw = alice.settings_path.read_bytes().decode("latin-1")
        key = f"ev_il_x__y@{net.TESTER_ADDR}"
        assert f"\r\n{key}=C:\\pics\\carol.jpg\r\n" in raw, raw
        assert "[x]" not in raw and "ev=il" not in raw
        # The saved copy is found again under the same key.
        alice.command(chat.hwnd, PEER_PICTURE)
        box = alice.msgbox(timeout=15, press=6)
        assert box.text.startswith("Display locally saved picture file?"), box
        assert wait_until(lambda: viewers(alice) or None, 10)
        viewer = viewers(alice)[0].hwnd
    # The sender's chat is gone: Save says so and the viewer stays.
    assert wait_until(lambda: alice.find_window(REMOTE_CLASS) is None and
                      not [w for w in alice.children(alice.main_window().hwnd) if w.cls == REMOTE_CLASS], 15)
    alice.command(viewer, 721)
    box = alice.msgbox(timeout=15, press=OK_BUTTON)
    assert box and box.text == "Cannot save the picture: its sender is no longer connected.", box
    assert [w.hwnd for w in viewers(alice)] == [viewer]
    assert alice.program.running


def resized_jpeg(data, width, height):
    """The JPEG with its frame header claiming another size (the decoder
    completes what the data does not hold)."""
    out = bytearray(data)
    at = out.find(b"\xff\xc0")
    out[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(out)


def test_received_pictures_from_strangers_cut_short_or_larger_than_the_screen(program, net):
    """A picture request from a host with no chat gets NACK 24; a picture
    whose sender closes early is discarded; one larger than the screen
    opens a viewer of the screen's size at its corner."""
    alice = program("alice", settings=settings())
    alice.main_window()
    picture = jpeg_bytes(32, 24, 9)
    with chat_with(net, alice, 0x57575757) as peer:
        chat = chat_window(alice)
        mallory = net.add_host("mallory")
        with net.connect(mallory.ns, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0xA00, len(picture), flags=KIND_PICTURE))
            reply = read_reply(conn, timeout=10)
            assert (reply.word, reply.reason) == ("NACK", PICTURE_CANNOT_START)

        def ask():
            seen = len(peer.reader.records)
            alice.command(chat.hwnd, PEER_PICTURE)
            peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "GPIC"), None))

        ask()
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0xA01, len(picture), flags=KIND_PICTURE))
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(picture[:len(picture) // 2])
            wait_status(alice, f"Receiving picture {len(picture) // 2} of {len(picture)}.")
        assert wait_until(lambda: alice.find_window("MirvakPicsRecv") is None, 10)
        assert not viewers(alice)

        big = resized_jpeg(picture, 1600, 1200)
        ask()
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0xA02, len(big), flags=KIND_PICTURE))
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(big)
            assert wait_until(lambda: viewers(alice) or None, 20), status_text(alice)
        left, top, right, bottom = viewers(alice)[0].rect
        assert (left, top, right - left, bottom - top) == (0, 0, 1280, 1024)
    assert alice.program.running


def test_a_name_that_cannot_be_replaced_is_refused_before_any_data(program, net):
    """An old file that cannot be replaced - a folder, a read-only file -
    is refused with NACK 8 as soon as the user accepts the request, on
    either road, without the overwrite question and before any data; the
    old file stays as it was and nothing else is left."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    folder = downloaded(alice, "folder.txt")
    folder.mkdir()
    (folder / "inside").write_bytes(b"kept")
    locked = downloaded(alice, "locked.txt")
    locked.write_bytes(b"old")
    os.chmod(locked, 0o444)
    before = listing(alice)
    with chat_with(net, alice, 0x58585858) as peer:
        for n, name in enumerate(["folder.txt", "locked.txt"]):
            clear_status(alice)
            with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
                conn.sendall(xfer_record(0xB00 + n, 10, name))
                answer_file_request(alice)
                reply = read_reply(conn, timeout=10)
                assert (reply.word, reply.request_id, reply.reason) == ("NACK", 0xB00 + n, FILE_CANNOT_START), name
            wait_status(alice, "Error opening file.  Transfer cancelled.")

            clear_status(alice)
            seen = len(peer.reader.records)
            peer.send_record(xfer_record(0xB10 + n, 10, name))
            answer_file_request(alice)
            nack = peer.wait_for(lambda r: next((x for x in r.records[seen:] if x.word == "NACK"), None))
            assert nack.data == build_nack(0xB10 + n, FILE_CANNOT_START), name
            wait_status(alice, "Error opening file.  Transfer cancelled.")
        assert alice.msgbox(timeout=1, stretch=False) is None, "an overwrite question"
    assert listing(alice) == before
    assert locked.read_bytes() == b"old" and (folder / "inside").read_bytes() == b"kept"
    assert alice.program.running


def record_leftover(host, windir, name):
    r"""A partial file that a receive of this copy, killed in an earlier
    run, left in windir and recorded (the copy is not running); its Unix
    path."""
    path = host.cpath(windir + "\\" + name)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"left")
    sections = host.read_settings()
    sections.setdefault("PARTIAL_FILES", {})[name] = f"{windir}\\{name}"
    host.write_settings(sections)
    return path


def hold_open(host, winpath):
    """Another program of the host holds the file open as a log viewer or a
    virus scanner does, letting others read and write it but not delete or
    rename it, until the returned process is killed."""
    holder = host.start_windows_program(rf"{PROGRAM_DIR}\probe.exe", "hold", winpath, "600", label="hold")
    assert wait_until(lambda: b"held" in holder.stdout_path.read_bytes() or not holder.running, 30), holder.output()
    assert holder.running, holder.output()
    return holder


def receive_replacing(host, net, request_id, name, data, meanwhile, replace=True):
    """A scripted peer sends the file on the command port; the user accepts
    it (and, when asked, to replace the old one); meanwhile() runs when
    half of it has arrived."""
    before = listing(host)
    with net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10) as conn:
        conn.sendall(xfer_record(request_id, len(data), name))
        answer_file_request(host)
        if replace:
            host.msgbox(timeout=15, press=6)
        assert read_reply(conn, timeout=10).word == "PORT"
        half = len(data) // 2
        conn.sendall(data[:half])
        assert wait_until(lambda: received_so_far(host, before) == half, 15)
        meanwhile()
        conn.sendall(data[half:])
        assert read_until_closed(conn) == b""


def test_a_complete_file_whose_name_is_taken_is_kept_under_a_free_one(program, net):
    """A file saved under the name while the receive runs (nothing was
    there when the user was asked) is not replaced; an old file the user
    agreed to replace that turns into a folder meanwhile is not lost
    either: the received file is kept beside it under the first free name
    and the status line says where and why."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    notes = downloaded(alice, "notes.txt")
    with chat_with(net, alice, 0x59595959):
        first = payload(100000, 21)
        clear_status(alice)
        receive_replacing(alice, net, 0xC00, "notes.txt", first, lambda: notes.write_bytes(b"the user's notes"),
                          replace=False)
        wait_status(alice, rf"File transfer complete, but {DOWNLOAD}\notes.txt was created meanwhile.  "
                           rf"The file was kept as {DOWNLOAD}\notes (1).txt.")
        assert notes.read_bytes() == b"the user's notes"
        assert downloaded(alice, "notes (1).txt").read_bytes() == first

        def to_folder():
            notes.unlink()
            notes.mkdir()
        second = payload(100000, 22)
        clear_status(alice)
        receive_replacing(alice, net, 0xC01, "notes.txt", second, to_folder)
        wait_status(alice, rf"File transfer complete, but {DOWNLOAD}\notes.txt was changed meanwhile.  "
                           rf"The file was kept as {DOWNLOAD}\notes (2).txt.")
        assert downloaded(alice, "notes (2).txt").read_bytes() == second
        assert notes.is_dir()
    assert listing(alice) == ["notes (1).txt", "notes (2).txt", "notes.txt"]
    assert alice.program.running


def test_a_receive_ended_by_the_session_or_a_kill_leaves_nothing_behind(program, net):
    """The session ending in the middle of a receive ends it as an exit
    does, its partial file removed; a copy killed in the middle leaves its
    partial file, which the next start removes once the window is up, with
    any other this copy recorded (in a download directory used before
    too), and nothing else: a file under a partial name that it did not
    record stays."""
    alice = program("alice", settings=settings())
    main = alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    downloaded(alice, "mine.partial").write_bytes(b"the user's")
    before = listing(alice)
    size = 200000
    half = payload(size // 2, 3)

    def half_received(conn, request_id):
        conn.sendall(xfer_record(request_id, size, "big.bin"))
        answer_file_request(alice)
        assert read_reply(conn, timeout=10).word == "PORT"
        conn.sendall(half)
        assert wait_until(lambda: received_so_far(alice, before) == len(half), 15)

    with chat_with(net, alice, 0x5A5A5A5A):
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            half_received(conn, 0xD00)
            alice.post(main.hwnd, WM_ENDSESSION, 1, 0)
            wait_status(alice, f"File transfer incomplete.  {len(half)} of {size} bytes received.")
            assert wait_until(lambda: alice.find_window("MirvakReceive") is None, 10)
            assert read_until_closed(conn) == b""
        assert listing(alice) == before
        assert alice.program.running

        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            half_received(conn, 0xD01)
            alice.program.kill()
        left = sorted(set(listing(alice)) - set(before))
        assert len(left) == 1, left
    # A leftover of an earlier run where the downloads went before, and a
    # file under a partial name that no receive recorded.
    earlier = record_leftover(alice, r"C:\before", "~mvk-00c0ffee.partial")
    downloaded(alice, "~mvk-0badf00d.partial").write_bytes(b"not recorded")
    alice.start()
    alice.main_window()
    assert wait_until(lambda: not earlier.exists(), 10)
    assert wait_until(lambda: listing(alice) == sorted(before + ["~mvk-0badf00d.partial"]), 10), listing(alice)
    assert downloaded(alice, "mine.partial").read_bytes() == b"the user's"
    assert wait_until(lambda: not alice.read_settings().get("PARTIAL_FILES"), 10), alice.read_settings()


def test_an_old_file_held_open_is_asked_about_and_replaced_only_as_agreed(program, net):
    """An old file that another program holds open is asked about as any
    other and the receive goes ahead: the new file replaces it once the
    hold is over, or else is kept beside it and the status line says why.
    An old file written after the user agreed to replace it is not replaced
    either."""
    alice = program("alice", settings=settings())
    alice.main_window()
    os.makedirs(downloaded(alice, ""), exist_ok=True)
    log = downloaded(alice, "log.txt")
    log.write_bytes(b"old")
    with chat_with(net, alice, 0x5B5B5B5B):
        holder = hold_open(alice, DOWNLOAD + r"\log.txt")
        first = payload(60000, 31)
        clear_status(alice)
        receive_replacing(alice, net, 0xE00, "log.txt", first, lambda: None)
        wait_status(alice, rf"File transfer complete, but {DOWNLOAD}\log.txt is in use by another program.  "
                           rf"The file was kept as {DOWNLOAD}\log (1).txt.")
        holder.kill()
        assert log.read_bytes() == b"old"
        assert downloaded(alice, "log (1).txt").read_bytes() == first

        holder = hold_open(alice, DOWNLOAD + r"\log.txt")
        second = payload(60000, 32)
        clear_status(alice)
        receive_replacing(alice, net, 0xE01, "log.txt", second, holder.kill)
        wait_status(alice, "File transfer complete.")
        assert log.read_bytes() == second

        third = payload(60000, 33)
        clear_status(alice)
        receive_replacing(alice, net, 0xE02, "log.txt", third, lambda: log.write_bytes(b"edited"))
        wait_status(alice, rf"File transfer complete, but {DOWNLOAD}\log.txt was changed meanwhile.  "
                           rf"The file was kept as {DOWNLOAD}\log (2).txt.")
        assert log.read_bytes() == b"edited"
        assert downloaded(alice, "log (2).txt").read_bytes() == third
    assert listing(alice) == ["log (1).txt", "log (2).txt", "log.txt"]
    assert alice.program.running


def test_a_whole_file_kept_under_its_partial_name_outlives_the_next_start(program, net):
    """A download directory too long for the usual partial name still
    takes a file whose name fits, under the short partial name; when that
    name is taken meanwhile and no "name (n).ext" fits either, the whole
    file stays under its partial name, and the next start's clean-up, which
    removes what a killed receive left, leaves it alone."""
    # 244 characters: room for a 13-character name and the 14-character
    # partial name, none for "abcdefghi (1).txt".
    deep = DOWNLOAD + "\\" + "d" * 100 + "\\" + "d" * (244 - len(DOWNLOAD) - 102)
    assert len(deep) == 244
    alice = program("alice", settings=settings(download=False, DOWNLOAD_DIR=deep))
    alice.main_window()
    folder = alice.cpath(deep)
    folder.mkdir(parents=True)
    data = payload(60000, 41)
    with chat_with(net, alice, 0x5C5C5C5C):
        clear_status(alice)
        before = sorted(os.listdir(folder))
        with net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10) as conn:
            conn.sendall(xfer_record(0xF00, len(data), "abcdefghi.txt"))
            answer_file_request(alice)
            assert read_reply(conn, timeout=10).word == "PORT"
            conn.sendall(data[:30000])
            new = lambda: [n for n in os.listdir(folder) if n not in before]
            assert wait_until(lambda: len(new()) == 1 and (folder / new()[0]).stat().st_size == 30000, 15)
            partial = new()[0]
            assert len(partial) == 14, partial
            (folder / "abcdefghi.txt").write_bytes(b"the user's")
            conn.sendall(data[30000:])
            assert read_until_closed(conn) == b""
        # The status line holds 255 characters: the start of the text.
        expected = rf"File transfer complete, but {deep}\abcdefghi.txt was created meanwhile.  The file was kept as "
        assert wait_until(lambda: status_text(alice) == expected[:255], 15), status_text(alice)
    assert sorted(os.listdir(folder)) == sorted([partial, "abcdefghi.txt"])
    assert (folder / partial).read_bytes() == data
    assert alice.stop() == 0

    # The next start removes a leftover this copy recorded, and only that.
    earlier = record_leftover(alice, DOWNLOAD, "~mvk-00c0ffee.partial")
    alice.start()
    alice.main_window()
    assert wait_until(lambda: not earlier.exists(), 10)
    assert (folder / partial).read_bytes() == data
    assert (folder / "abcdefghi.txt").read_bytes() == b"the user's"

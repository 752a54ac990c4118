"""File transfer throughput: a copy receiving and sending a large file on
both roads (a request on its command port, and a request in the chat
stream answered by a connect-back), each beside raw TCP measured over the
same link in the same run, in the same direction.

The copy runs in a namespace of its own with two chat peers: carol, a
scripted peer of this version on the tester host that called the copy
(her requests and the copy's sends to her go in-band), and bob, a scripted
callee on a host of his own that the copy called (he never says his
version, so the copy's sends to him take the command-port road).  Each
figure is the median of the runs: payload bytes divided by the time from
the first data byte put on the wire to the last one taken off it (for a
receive, to the copy's close at the announced size)."""

import argparse
import os
import socket
import statistics
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import OK, verdict  # noqa: E402
from harness import COMMAND_PORT, accept, in_netns, wait_until  # noqa: E402
from peers import build_port, read_reply, read_request  # noqa: E402
from transfer_peers import answer_file_request, fill_file_dialog, parse_request, xfer_record  # noqa: E402

SEND = 1
REMOTE_CLASS = "MirvakRemote"
TRANSMIT_CLASS = "MirvakTransmit"
RECEIVE_CLASS = "MirvakReceive"
DOWNLOAD = r"C:\down"
SOURCE = r"C:\send\big.bin"
TARGET_SHARE = 0.10
CHUNK = 1 << 20


def line(name, value, floor=None):
    target = f">= {TARGET_SHARE:.2f}: {verdict(value >= TARGET_SHARE * floor)}" if floor else None
    benchlib.line(name, value, "MB/s", floor, target, width=44)


def drain_until(sock, size, deadline):
    """Reads until size bytes came (size None: until the other end closes);
    returns (bytes read, time of the last byte)."""
    buf = bytearray(CHUNK * 4)
    got, last = 0, time.monotonic()
    while size is None or got < size:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SystemExit(f"timed out after {got} bytes")
        sock.settimeout(left)
        n = sock.recv_into(buf)
        if n == 0:
            break
        got += n
        last = time.monotonic()
    return got, last


def push(sock, data):
    view = memoryview(data)
    for at in range(0, len(view), CHUNK):
        sock.sendall(view[at:at + CHUNK])


def raw_tcp(net, host, data, inbound):
    """Seconds to move the data over plain TCP between the copy's namespace
    and the tester, towards the copy when inbound."""
    listener = net.listen(net.tester, net.TESTER_ADDR, 0)
    port = listener.getsockname()[1]
    with in_netns(host.ns):
        near = socket.create_connection((net.TESTER_ADDR, port), timeout=10)
    far, _ = listener.accept()
    listener.close()
    sender, receiver = (far, near) if inbound else (near, far)
    result = {}

    def read():
        result["got"], result["last"] = drain_until(receiver, len(data), time.monotonic() + 120)

    reader = threading.Thread(target=read)
    reader.start()
    start = time.monotonic()
    push(sender, data)
    reader.join()
    near.close()
    far.close()
    if result.get("got") != len(data):
        raise SystemExit("raw TCP: bytes went missing")
    return result["last"] - start


def wait_idle(host):
    """The transfer that just ran has ended on the copy's side."""
    gone = wait_until(lambda: host.find_window(TRANSMIT_CLASS) is None and
                      host.find_window(RECEIVE_CLASS) is None, 30)
    if not gone:
        raise SystemExit("the transfer window did not go away")
    wait_until(lambda: host.msgbox(timeout=0) is None, 30)


def receive_time(host, data, name, open_request, timeout):
    """The copy receives: open_request() sends the request and returns the
    data connection once the copy accepted it."""
    target = host.cpath(DOWNLOAD + "\\" + name)
    if target.exists():
        target.unlink()
    conn = open_request()
    start = time.monotonic()
    push(conn, data)
    _, last = drain_until(conn, None, start + timeout)
    conn.close()
    wait_idle(host)
    if not wait_until(lambda: target.exists() and target.stat().st_size == len(data), 30):
        raise SystemExit(f"{name} did not arrive whole")
    return last - start


def send_time(host, chat_window, size, take_request, timeout):
    """The copy sends: take_request() returns (data connection, request id)
    once the copy's request arrived."""
    host.command(chat_window, SEND)
    fill_file_dialog(host, "File Transfer File Select", SOURCE, timeout=30)
    conn, rid = take_request()
    start = time.monotonic()
    conn.sendall(build_port(rid))
    got, last = drain_until(conn, size, start + timeout)
    conn.close()
    if got != size:
        raise SystemExit(f"the send stopped after {got} of {size} bytes")
    wait_idle(host)
    return last - start


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--megabytes", type=int, default=64, help="size of the file moved")
    parser.add_argument("--runs", type=int, default=3, help="runs of each measurement (the median counts)")
    parser.add_argument("--timeout", type=float, default=900, help="seconds one transfer may take")
    args, _ = parser.parse_known_args()
    size = args.megabytes << 20
    data = os.urandom(size)

    sockets = []
    with benchlib.bench_world() as (net, make_host):
        bob = net.add_host("bob")
        host = make_host("alice", start=False, settings={"Mirvak": {"DOWNLOAD_DIR": DOWNLOAD + "\\"}})
        net_host = host.net_host
        host.cpath(DOWNLOAD).mkdir(parents=True, exist_ok=True)
        source = host.cpath(SOURCE)
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_bytes(data)

        bob_port = net.listen(bob.ns, bob.addr, COMMAND_PORT)
        carol_port = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
        sockets += [bob_port, carol_port]
        host.start(f"bob@{bob.addr}")
        main_window = host.main_window()

        # The copy calls bob, as the command line asked.
        host.msgbox(timeout=20, press=OK)
        dialog = host.find_window("#32770", "Chat Connection", timeout=20)
        if not dialog:
            raise SystemExit("no Chat Connection dialog")
        host.set_item_text(dialog, 121, f"bob@{bob.addr}")
        host.click(dialog, 123)
        host.command(dialog, OK)
        bob_chat = accept(bob_port, timeout=20)
        if not bob_chat:
            raise SystemExit("the copy did not call bob")
        sockets.append(bob_chat)
        word, request = read_request(bob_chat, timeout=15)
        bob_chat.sendall(build_port(struct.unpack_from(">I", request, 4)[0]))

        def chat_windows():
            return [w for w in host.children(main_window.hwnd) if w.cls == REMOTE_CLASS]


        if not wait_until(lambda: len(chat_windows()) == 1, 20):
            raise SystemExit("bob's chat window did not open")
        bob_window = chat_windows()[0].hwnd

        # Carol calls the copy.
        carol = benchlib.call(net, host, 0x0C0C0C0C, "carol")
        sockets.append(carol.sock)
        if not wait_until(lambda: len(chat_windows()) == 2, 20):
            raise SystemExit("carol's chat window did not open")
        carol_window = next(w.hwnd for w in chat_windows() if w.hwnd != bob_window)
        carol.receive(1.0)

        counter = iter(range(0x1000, 0x7FFFFFFF))

        def by_command_port():
            conn = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
            conn.sendall(xfer_record(next(counter), size, "cmdport.bin"))
            answer_file_request(host, timeout=30)
            reply = read_reply(conn, timeout=20)
            if not reply.accepted:
                raise SystemExit(f"the copy refused the request: {reply}")
            return conn

        def by_connect_back():
            rid = next(counter)
            carol.send_record(xfer_record(rid, size, "inband.bin"))
            answer_file_request(host, timeout=30)
            conn = accept(carol_port, timeout=20)
            if not conn:
                raise SystemExit("no connect-back")
            word, reply = read_request(conn, timeout=10)
            if word != "PORT" or struct.unpack_from(">I", reply, 4)[0] != rid:
                raise SystemExit(f"bad connect-back {reply!r}")
            return conn

        def request_to_bob():
            conn = accept(bob_port, timeout=30)
            if not conn:
                raise SystemExit("no request reached bob")
            _, request = read_request(conn, timeout=10)
            return conn, parse_request(request)[1]

        def connect_back_to_copy():
            record = carol.wait_for(lambda r: next((x for x in r.records[seen[0]:] if x.word == "XFER"), None), 30)
            seen[0] = len(carol.reader.records)
            rid = parse_request(record.data)[1]
            return net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10), rid

        seen = [len(carol.reader.records)]
        floor_in = [raw_tcp(net, net_host, data, True) for _ in range(args.runs)]
        floor_out = [raw_tcp(net, net_host, data, False) for _ in range(args.runs)]
        mb = size / 1e6
        raw_in = mb / statistics.median(floor_in)
        raw_out = mb / statistics.median(floor_out)
        line("raw TCP towards the copy", raw_in)
        line("raw TCP from the copy", raw_out)

        figures = [
            ("copy receives, command-port road", raw_in,
             lambda: receive_time(host, data, "cmdport.bin", by_command_port, args.timeout)),
            ("copy receives, connect-back road", raw_in,
             lambda: receive_time(host, data, "inband.bin", by_connect_back, args.timeout)),
            ("copy sends, command-port road", raw_out,
             lambda: send_time(host, bob_window, size, request_to_bob, args.timeout)),
            ("copy sends, connect-back road", raw_out,
             lambda: send_time(host, carol_window, size, connect_back_to_copy, args.timeout)),
        ]
        for name, floor, measure in figures:
            times = [measure() for _ in range(args.runs)]
            line(name, mb / statistics.median(times), floor)
        for s in sockets:
            s.close()


if __name__ == "__main__":
    main()

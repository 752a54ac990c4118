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
receive, to the copy's close at the announced size).  Each run of a figure
moves the data over raw TCP first, then through the copy (and through the
copy of --beside PATH, another build set up the same way beside it), so
that the floor and the copies meet the same load; the share of the floor
is also taken within each run, and its median is what the target judges."""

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
# The least share of raw TCP that a receive and a send are to reach.
TARGET_RECEIVE = 0.60
TARGET_SEND = 0.70
CHUNK = 1 << 20


def line(name, value, floor=None):
    benchlib.line(name, value, "MB/s", floor, width=52)


def share_line(name, shares, target):
    share = statistics.median(shares)
    print(f"{name:<52} {share:9.3f}    target >= {target:.2f}: {verdict(share >= target)}", flush=True)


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


class Copy:
    """A copy of the program with its two chat peers: bob, whom it called
    (his host is named after the copy), and carol, who called it from the
    tester (her command port, carol_port, takes the connect-backs of every
    copy: only one transfer runs at a time)."""

    def __init__(self, net, make_host, name, exe, data, carol_port, counter, conn_id):
        self.net, self.data, self.carol_port, self.counter = net, data, carol_port, counter
        self.size = len(data)
        self.sockets = []
        bob = net.add_host(f"{name}-bob")
        host = make_host(name, start=False, exe=exe, settings={"Mirvak": {"DOWNLOAD_DIR": DOWNLOAD + "\\"}})
        self.host = host
        host.cpath(DOWNLOAD).mkdir(parents=True, exist_ok=True)
        source = host.cpath(SOURCE)
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_bytes(data)

        self.bob_port = net.listen(bob.ns, bob.addr, COMMAND_PORT)
        self.sockets.append(self.bob_port)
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
        bob_chat = accept(self.bob_port, timeout=20)
        if not bob_chat:
            raise SystemExit("the copy did not call bob")
        self.sockets.append(bob_chat)
        word, request = read_request(bob_chat, timeout=15)
        bob_chat.sendall(build_port(struct.unpack_from(">I", request, 4)[0]))

        def chat_windows():
            return [w for w in host.children(main_window.hwnd) if w.cls == REMOTE_CLASS]

        if not wait_until(lambda: len(chat_windows()) == 1, 20):
            raise SystemExit("bob's chat window did not open")
        self.bob_window = chat_windows()[0].hwnd

        # Carol calls the copy.
        self.carol = benchlib.call(net, host, conn_id, "carol")
        self.sockets.append(self.carol.sock)
        if not wait_until(lambda: len(chat_windows()) == 2, 20):
            raise SystemExit("carol's chat window did not open")
        self.carol_window = next(w.hwnd for w in chat_windows() if w.hwnd != self.bob_window)
        self.carol.receive(1.0)
        self.seen = len(self.carol.reader.records)

    def by_command_port(self):
        conn = self.net.connect(self.net.tester, self.host.addr, COMMAND_PORT, timeout=10)
        conn.sendall(xfer_record(next(self.counter), self.size, "cmdport.bin"))
        answer_file_request(self.host, timeout=30)
        reply = read_reply(conn, timeout=20)
        if not reply.accepted:
            raise SystemExit(f"the copy refused the request: {reply}")
        return conn

    def by_connect_back(self):
        rid = next(self.counter)
        self.carol.send_record(xfer_record(rid, self.size, "inband.bin"))
        answer_file_request(self.host, timeout=30)
        conn = accept(self.carol_port, timeout=20)
        if not conn:
            raise SystemExit("no connect-back")
        word, reply = read_request(conn, timeout=10)
        if word != "PORT" or struct.unpack_from(">I", reply, 4)[0] != rid:
            raise SystemExit(f"bad connect-back {reply!r}")
        return conn

    def request_to_bob(self):
        conn = accept(self.bob_port, timeout=30)
        if not conn:
            raise SystemExit("no request reached bob")
        _, request = read_request(conn, timeout=10)
        return conn, parse_request(request)[1]

    def connect_back_to_copy(self):
        record = self.carol.wait_for(
            lambda r: next((x for x in r.records[self.seen:] if x.word == "XFER"), None), 30)
        self.seen = len(self.carol.reader.records)
        rid = parse_request(record.data)[1]
        return self.net.connect(self.net.tester, self.host.addr, COMMAND_PORT, timeout=10), rid

    def measures(self, timeout):
        """(figure, inbound, measure) for each figure."""
        host, data = self.host, self.data
        return [
            ("copy receives, command-port road", True,
             lambda: receive_time(host, data, "cmdport.bin", self.by_command_port, timeout)),
            ("copy receives, connect-back road", True,
             lambda: receive_time(host, data, "inband.bin", self.by_connect_back, timeout)),
            ("copy sends, command-port road", False,
             lambda: send_time(host, self.bob_window, self.size, self.request_to_bob, timeout)),
            ("copy sends, connect-back road", False,
             lambda: send_time(host, self.carol_window, self.size, self.connect_back_to_copy, timeout)),
        ]

    def close(self):
        for s in self.sockets:
            s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--megabytes", type=int, default=64, help="size of the file moved")
    parser.add_argument("--runs", type=int, default=5, help="runs of each measurement (the median counts)")
    parser.add_argument("--timeout", type=float, default=900, help="seconds one transfer may take")
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build measured in the same run, its transfers taking turns with the first's")
    parser.add_argument("--only", default=None, help="measure only the figures whose name holds this text")
    args, _ = parser.parse_known_args()
    size = args.megabytes << 20
    data = os.urandom(size)
    mb = size / 1e6

    with benchlib.bench_world() as (net, make_host):
        carol_port = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
        counter = iter(range(0x1000, 0x7FFFFFFF))
        copies = [Copy(net, make_host, "alice", args.exe, data, carol_port, counter, 0x0C0C0C0C)]
        if args.beside:
            copies.append(Copy(net, make_host, "dave", args.beside, data, carol_port, counter, 0x0D0D0D0D))
        labels = ["", " (beside)"]
        near = copies[0].host.net_host
        figures = zip(*[c.measures(args.timeout) for c in copies])
        for per_copy in figures:
            name, inbound, _ = per_copy[0]
            if args.only and args.only not in name:
                continue
            floors, times = [], [[] for _ in copies]
            for _ in range(args.runs):
                floors.append(raw_tcp(net, near, data, inbound))
                for (_, _, measure), kept in zip(per_copy, times):
                    kept.append(measure())
            floor = mb / statistics.median(floors)
            line(f"raw TCP {'towards' if inbound else 'from'} the copy", floor)
            for kept, label in zip(times, labels):
                line(name + label, mb / statistics.median(kept), floor)
                share_line(f"  share of raw TCP, per run{label}", [f / t for f, t in zip(floors, kept)],
                           TARGET_RECEIVE if inbound else TARGET_SEND)
        for c in copies:
            c.close()
        carol_port.close()


if __name__ == "__main__":
    main()

"""Inbound chat text: how long a copy takes to take in 50 KB of text that a
peer pastes at once, beside raw TCP moving the same bytes over the same
link.

A scripted peer on the tester sends the text and a keep-alive query (QCON)
behind it in one go; the copy answers the query (QAFR) only once it has
read and shown everything before it, so the time from the first byte sent
to the answer is the time the text took.  The floor is the same bytes and a
one-byte answer between two plain sockets on the same link (the answering
one in the copy's namespace)."""

import argparse
import socket
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import line, median, verdict  # noqa: E402
from harness import in_netns  # noqa: E402
from peers import Record, StreamReader, encode_text, frame, query_record  # noqa: E402

TARGET_MS = 10.0
REMOTE_CLASS = "MirvakRmtTxt"


def pasted_page(size):
    """A page of text as a paste types it: words, spaces and a CR ending
    each line of about 70 characters."""
    words = ("the quick brown fox jumps over a lazy dog while peers chat about "
             "benchmarks and floors of raw links").split()
    out, row, i = [], [], 0
    total = 0
    while total < size:
        w = words[i % len(words)]
        i += 1
        if sum(len(x) + 1 for x in row) + len(w) > 70:
            text = " ".join(row) + "\r"
            out.append(text)
            total += len(text)
            row = []
        row.append(w)
    return "".join(out)[:size]


def raw_floor(net, host, payload, rounds):
    """Seconds for the payload and a one-byte answer between plain sockets."""
    with in_netns(host.ns):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((host.addr, 0))
        listener.listen(1)
    port = listener.getsockname()[1]

    def answer():
        conn, _ = listener.accept()
        with conn:
            for _ in range(rounds):
                got = 0
                while got < len(payload):
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    got += len(chunk)
                conn.sendall(b"!")

    thread = threading.Thread(target=answer, daemon=True)
    thread.start()
    times = []
    with net.connect(net.tester, host.addr, port, timeout=10) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for _ in range(rounds):
            start = time.perf_counter()
            s.sendall(payload)
            if s.recv(1) != b"!":
                raise SystemExit("raw TCP floor: no answer")
            times.append(time.perf_counter() - start)
    thread.join(10)
    listener.close()
    return times


def wait_qafr(sock, reader, timeout):
    """Reads the copy's stream until a QAFR arrives; the perf_counter time of
    its arrival, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        sock.settimeout(max(0.001, min(0.05, deadline - time.monotonic())))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        now = time.perf_counter()
        if not chunk:
            raise SystemExit("the copy closed the connection")
        if any(isinstance(e, Record) and e.word == "QAFR" for e in reader.feed(chunk)):
            return now
    return None


def timed_paste(peer, data):
    """Seconds from the first byte of the text sent to the answer of the
    query behind it."""
    start = time.perf_counter()
    peer.sock.sendall(data + frame(query_record("QCON")))
    done = wait_qafr(peer.sock, peer.reader, 120)
    if done is None:
        raise SystemExit("the copy never answered the query behind the text")
    return done - start


def check_shown(host, page):
    pane = next(w for w in host.windows(all=True) if w.cls == REMOTE_CLASS)
    # The pane wraps the lines at its own width: compare without spaces.
    shown = "".join(host.text(pane.hwnd).split())
    if not shown.endswith("".join(page.split())[-60:]):
        raise SystemExit(f"the pane does not end with the text's end: {shown[-80:]!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=int, default=50 * 1024, help="bytes of text")
    parser.add_argument("--rounds", type=int, default=5, help="pastes timed")
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build measured in the same run, its pastes taking turns with the first's")
    args = parser.parse_args()

    page = pasted_page(args.size)
    data = encode_text(page)
    with benchlib.bench_world() as (net, make_host):
        hosts = [make_host("alice", exe=args.exe)]
        if args.beside:
            hosts.append(make_host("bob", exe=args.beside))
        floor = raw_floor(net, hosts[0].net_host, data + frame(query_record("QCON")), args.rounds)
        floor_ms = median(floor) * 1000.0
        line(f"raw TCP {args.size // 1024} KB and answer", floor_ms, "ms")

        peers = [benchlib.call(net, host, 0x200, "paster") for host in hosts]
        times = [[] for _ in hosts]
        for _ in range(args.rounds):
            for peer, kept in zip(peers, times):
                kept.append(timed_paste(peer, data))
        for host in hosts:
            check_shown(host, page)
        for kept, label in zip(times, ["", " (beside)"]):
            ms = [t * 1000.0 for t in kept]
            line(f"{args.size // 1024} KB from a peer{label}, median", median(ms), "ms", floor_ms,
                 f"< {TARGET_MS:.0f} ms: {verdict(median(ms) < TARGET_MS)}")
            line(f"{args.size // 1024} KB from a peer{label}, slowest", max(ms), "ms", floor_ms)
        for peer in peers:
            peer.close()


if __name__ == "__main__":
    main()

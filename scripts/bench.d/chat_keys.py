"""Keystroke delivery: how long a key typed into a copy's typing pane takes
to reach a peer connected to it, beside the one-way time of raw TCP over
the same link, and how long a burst of 1000 keys takes to reach every peer;
both also beside a bare Win32 program that takes the same keys under the
same Wine and sends each at once.

The copy runs in a namespace of its own; the peers are scripted on the
tester host.  The probe types the keys and stamps each with the wall clock
just before handing it over; the peers stamp each byte as it arrives.  Both
read the same clock (namespaces share it)."""

import argparse
import socket
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import ReaderThread, call, line, percentile, start_bare  # noqa: E402
from harness import COMMAND_PORT, in_netns, wait_until  # noqa: E402
from peers import StreamReader, Text  # noqa: E402

LOCAL_CLASS = "MirvakLocal"
TARGET_MEDIAN_OVER_FLOOR_MS = 0.5
TARGET_P99_MS = 3.0
TARGET_BURST_S = 0.1


class Arrivals(ReaderThread):
    """Reads a chat stream in a thread and stamps every typed byte; the
    stream's records are parsed away by the reader that read the stream so
    far."""

    def __init__(self, sock, reader=None):
        super().__init__()
        self.sock = sock
        self.reader = reader or StreamReader()
        self.times = []

    def _run(self):
        self.sock.settimeout(0.2)
        while not self.done.is_set():
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            now = time.time()
            if not chunk:
                return
            typed = sum(len(e.data) for e in self.reader.feed(chunk) if isinstance(e, Text))
            self.times.extend([now] * typed)

    def wait(self, count, timeout):
        wait_until(lambda: len(self.times) >= count, timeout, interval=0.01)
        return self.times[:count]


def raw_floor(net, sender_host, samples, interval):
    """One-way times of single bytes sent with Nagle off from the copy's
    namespace to the tester."""
    listener = net.listen(net.tester, net.TESTER_ADDR, 0)
    port = listener.getsockname()[1]
    with in_netns(sender_host.ns):
        out = socket.create_connection((net.TESTER_ADDR, port), timeout=5)
    out.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn, _ = listener.accept()
    listener.close()
    arrivals = Arrivals(conn).start()
    sent = []
    for i in range(samples):
        sent.append(time.time())
        out.send(bytes([0x61 + i % 26]))
        time.sleep(interval)
    got = arrivals.wait(samples, 10)
    arrivals.stop()
    out.close()
    conn.close()
    if len(got) < samples:
        raise SystemExit("raw TCP floor: bytes went missing")
    return [(g - s) * 1000.0 for s, g in zip(sent, got)]


def raw_burst_floor(net, sender_host, count, peers):
    """Seconds for count bytes, sent one at a time with Nagle off from the
    copy's namespace to each of peers sockets on the tester (one byte to
    each in turn, as typed keys go out), until the last has arrived
    everywhere."""
    listener = net.listen(net.tester, net.TESTER_ADDR, 0)
    port = listener.getsockname()[1]
    outs, readers = [], []
    for _ in range(peers):
        with in_netns(sender_host.ns):
            out = socket.create_connection((net.TESTER_ADDR, port), timeout=5)
        out.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn, _ = listener.accept()
        outs.append(out)
        readers.append(Arrivals(conn).start())
    listener.close()
    start = time.time()
    for i in range(count):
        for out in outs:
            out.send(bytes([0x61 + i % 26]))
    finished = [r.wait(count, 10) for r in readers]
    for r in readers:
        r.stop()
        r.sock.close()
    for out in outs:
        out.close()
    if any(len(f) < count for f in finished):
        raise SystemExit("raw TCP burst floor: bytes went missing")
    return max(f[-1] for f in finished) - start


def keys(host, pane, count, interval_ms, mode):
    out = host.probe("keys", pane, count, interval_ms, mode, timeout=120)
    stamps = [int(line) / 1e6 for line in out.split()]
    if len(stamps) != count:
        raise SystemExit(f"the probe typed {len(stamps)} of {count} keys")
    return stamps


class Copy:
    """A running copy with its peers called and their readers started."""

    def __init__(self, net, make_host, name, exe, peers, first_id):
        self.host = make_host(name, exe=exe)
        main_window = self.host.main_window()
        self.pane = next(w for w in self.host.children(main_window.hwnd)
                         if w.cls == LOCAL_CLASS and w.id == 100).hwnd
        self.peers = [call(net, self.host, first_id + i, f"peer{i}") for i in range(peers)]
        self.arrivals = [Arrivals(p.sock, p.reader).start() for p in self.peers]
        self.latency, self.bursts, self.posting = [], [], []

    def timed_keys(self, count, interval):
        """Types count keys one at a time; keeps each one's time to the
        first peer."""
        before = [len(a.times) for a in self.arrivals]
        stamps = keys(self.host, self.pane, count, interval, "send")
        start = before[0]
        got = self.arrivals[0].wait(start + count, 30)
        if len(got) < start + count:
            raise SystemExit(f"keys went missing: {len(got) - start} of {count} arrived")
        self.latency += [(g - s) * 1000.0 for s, g in zip(stamps, got[start:])]
        for a, n in zip(self.arrivals, before):
            a.wait(n + count, 30)

    def burst(self, count):
        """Posts count keys at once; keeps the time until every peer has
        the last."""
        before = [len(a.times) for a in self.arrivals]
        stamps = keys(self.host, self.pane, count, 0, "post")
        finished = []
        for a, n in zip(self.arrivals, before):
            got = a.wait(n + count, 30)
            if len(got) < n + count:
                raise SystemExit(f"burst incomplete: {len(got) - n} of {count} keys arrived")
            finished.append(got[-1])
        self.bursts.append(max(finished) - stamps[0])
        self.posting.append(stamps[-1] - stamps[0])

    def close(self):
        for a in self.arrivals:
            a.stop()
        for p in self.peers:
            p.close()


class Bare(Copy):
    """The bare Win32 program in the copy's place, with as many peers: each
    key it is given goes to each of them in a send of its own.  It takes the
    keys from the probe as the copy does, under the same Wine."""

    def __init__(self, net, make_host, peers):
        self.host, self.pane = start_bare(make_host, "floor", "-keys")
        self.peers = []
        for _ in range(peers):
            sock = net.connect(net.tester, self.host.addr, COMMAND_PORT, timeout=10)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.peers.append(sock)
        self.arrivals = [Arrivals(s).start() for s in self.peers]
        self.latency, self.bursts, self.posting = [], [], []

        # The program takes its connections as they come: a key before a
        # connection is taken does not reach it, so keys go until each has one.
        def all_taken():
            if all(a.times for a in self.arrivals):
                return True
            keys(self.host, self.pane, 1, 0, "send")
            return False

        if not wait_until(all_taken, 20, interval=0.1):
            raise SystemExit("the bare program did not take its peers")
        # The last of those keys may still be on its way.
        time.sleep(0.5)

    def close(self):
        for a in self.arrivals:
            a.stop()
        for s in self.peers:
            s.close()


def report_bare(bare, copies, burst_keys, peers):
    line("bare Win32 program, key, median", statistics.median(bare.latency), "ms")
    line("bare Win32 program, key, 99th", percentile(bare.latency, 99), "ms")
    line(f"bare Win32 program, {burst_keys} keys to {peers}", statistics.median(bare.bursts), "s")
    # Every burst's keys are posted by the probe one by one, each a trip
    # through Wine's server: no program takes them faster than they come.
    posting = statistics.median(bare.posting + [p for c in copies for p in c.posting])
    line(f"the probe posting {burst_keys} keys", posting, "s")


def report(copy, label, floor_median, burst_floor, burst_keys, peers, bare):
    median, p99 = statistics.median(copy.latency), percentile(copy.latency, 99)
    line(f"key to peer{label}, median", median, "ms", floor_median,
         f"<= floor + {TARGET_MEDIAN_OVER_FLOOR_MS} ms: "
         f"{'met' if median <= floor_median + TARGET_MEDIAN_OVER_FLOOR_MS else 'MISSED'}")
    line("  beside the bare program", median, "ms", statistics.median(bare.latency))
    line(f"key to peer{label}, 99th percentile", p99, "ms", floor_median,
         f"< {TARGET_P99_MS} ms: {'met' if p99 < TARGET_P99_MS else 'MISSED'}")
    burst = statistics.median(copy.bursts)
    line(f"burst of {burst_keys} keys to {peers} peers{label}, median", burst, "s", burst_floor,
         f"< {TARGET_BURST_S} s: {'met' if burst < TARGET_BURST_S else 'MISSED'}")
    line("  beside the bare program", burst, "s", statistics.median(bare.bursts))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--keys", type=int, default=400, help="keys timed one at a time")
    parser.add_argument("--interval", type=int, default=10, help="milliseconds between timed keys")
    parser.add_argument("--burst", type=int, default=1000, help="keys in the burst")
    parser.add_argument("--peers", type=int, default=3, help="peers the burst must reach")
    parser.add_argument("--rounds", type=int, default=1, help="rounds of timed keys and a burst")
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build measured in the same run, its rounds taking turns with the first's")
    args = parser.parse_args()

    with benchlib.bench_world() as (net, make_host):
        copies = [Copy(net, make_host, "alice", args.exe, args.peers, 0x100)]
        bare = Bare(net, make_host, args.peers)
        if args.beside:
            copies.append(Copy(net, make_host, "bob", args.beside, args.peers, 0x200))
        net_host = copies[0].host.net_host

        floor = raw_floor(net, net_host, args.keys, args.interval / 1000.0)
        floor_median = statistics.median(floor)
        line("raw TCP one-way, median", floor_median, "ms")
        line("raw TCP one-way, 99th percentile", percentile(floor, 99), "ms")
        burst_floor = raw_burst_floor(net, net_host, args.burst, args.peers)
        line(f"raw TCP {args.burst} bytes to {args.peers} peers", burst_floor, "s")

        per_round = max(1, args.keys // args.rounds)
        for _ in range(args.rounds):
            for copy in copies:
                copy.timed_keys(per_round, args.interval)
            bare.timed_keys(per_round, args.interval)
            for copy in copies:
                copy.burst(args.burst)
            bare.burst(args.burst)
        report_bare(bare, copies, args.burst, args.peers)
        labels = ["", " (beside)"]
        for copy, label in zip(copies, labels):
            report(copy, label, floor_median, burst_floor, args.burst, args.peers, bare)
        for copy in copies + [bare]:
            copy.close()


if __name__ == "__main__":
    main()

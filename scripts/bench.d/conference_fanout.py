"""Conference fan-out: how long a line that one member sends takes to reach
every other member of a conference of 74, beside the same fan-out done by a
plain relay that reads the line and writes it to each other member's
socket, over the same link in the same run.  Then, in a conference of
three, how long a member's line takes to reach the other two while the
third floods the conference with colour changes, and how long the flood
takes to pass, beside the same through the plain relay.  The fan-out is
also timed through a bare Win32 program that relays under the same Wine as
the copy: the least that Wine's sockets allow.

The copy hosts the conference in a namespace of its own; the members are
scripted on the tester host, each from an address of its own.  A line is
stamped with the wall clock just before its member sends it, and each
receiving member stamps the moment the whole packet has arrived (the
namespaces share the clock).  A line's fan-out time is that of the last
member to receive it."""

import argparse
import contextlib
import os
import selectors
import signal
import socket
import statistics
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import ReaderThread, line, start_bare  # noqa: E402
from conference_peers import build_join, cclr, cdat  # noqa: E402
from harness import BUILD_DIR, COMMAND_PORT, wait_until  # noqa: E402
from peers import read_reply  # noqa: E402

UM_STARTCONFERENCE = 0x400 + 109
CONF_CLASS = "MirvakConference"
OK = 1
TARGET_RATIO = 3.0
FLOOD_END = b"flood end"


def whole_packets(buf):
    """The whole packets at the front of the bytearray buf, taken off it
    (once for them all: a flood brings thousands)."""
    at, packets = 0, []
    while len(buf) - at >= 8:
        length = max(8, struct.unpack_from("<I", buf, at + 4)[0])
        if len(buf) - at < length:
            break
        packets.append(bytes(buf[at:at + length]))
        at += length
    del buf[:at]
    return packets


class Arrivals(ReaderThread):
    """Reads every member's stream in one thread and stamps each line
    packet as its last byte arrives, by the line's text."""

    def __init__(self, socks):
        super().__init__()
        self.selector = selectors.DefaultSelector()
        self.buffers = {}
        for s in socks:
            # Blocking, read only when the selector says so: a flooding
            # member's sendall in another thread waits for the host.
            s.settimeout(None)
            self.selector.register(s, selectors.EVENT_READ)
            self.buffers[s] = bytearray()
        self.times = {}
        self.lock = threading.Lock()

    def _run(self):
        while not self.done.is_set():
            for key, _ in self.selector.select(0.2):
                s = key.fileobj
                try:
                    chunk = s.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    chunk = b""
                now = time.time()
                if not chunk:
                    self.selector.unregister(s)
                    continue
                buf = self.buffers[s]
                buf += chunk
                for packet in whole_packets(buf):
                    if packet[0:4] == b"CDAT":
                        with self.lock:
                            self.times.setdefault(packet[12:], []).append(now)

    def of(self, text):
        with self.lock:
            return list(self.times.get(text, []))


def timed_lines(arrivals, sender, receivers, lines, pause, name, until=None):
    """Sends lines from sender and returns, per line, the times in ms at
    which each of the receivers (a count) had it; stops early once until()
    holds."""
    results = []
    for i in range(lines):
        if until and until():
            break
        text = f"{name} {i:04d}".encode()
        sent = time.time()
        sender.sendall(cdat(text))
        if not wait_until(lambda: len(arrivals.of(text)) >= receivers, 60, interval=0.002):
            raise SystemExit(f"{name} {i} reached {len(arrivals.of(text))} of {receivers} members")
        results.append([(t - sent) * 1000.0 for t in arrivals.of(text)])
        time.sleep(pause)
    return results


def fan_out(sender, receivers, lines, pause):
    """Sends lines from sender and returns, per line, the times in ms at
    which each receiver had it."""
    arrivals = Arrivals(receivers).start()
    try:
        return timed_lines(arrivals, sender, len(receivers), lines, pause, "fan-out line")
    finally:
        arrivals.stop()


def flood(socks, changes, lines, pause):
    """The first member sends changes colour changes, every one a real
    change, as fast as the relay takes them, then a line that marks the
    end; meanwhile the second member says lines.  Returns the lines' times
    (as fan_out) and the ms from the first change sent to the end mark at
    both others."""
    flooder, speaker, _ = socks
    arrivals = Arrivals(socks).start()
    burst = (cclr(1) + cclr(2)) * (changes // 2) + cdat(FLOOD_END)
    start = time.time()
    sender = threading.Thread(target=flooder.sendall, args=(burst,), daemon=True)
    sender.start()
    try:
        results = timed_lines(arrivals, speaker, 2, lines, pause, "line in a flood",
                              until=lambda: arrivals.of(FLOOD_END))
        if not wait_until(lambda: len(arrivals.of(FLOOD_END)) >= 2, 900, interval=0.01):
            raise SystemExit("the flood did not pass within 15 minutes")
        passed = (max(arrivals.of(FLOOD_END)) - start) * 1000.0
    finally:
        sender.join(5)
        arrivals.stop()
    if not results:
        raise SystemExit("the flood passed before a line was timed: send more changes")
    return results, passed


def relay_child(listener, members):
    """The floor: accepts the members, then passes the whole packets that
    one of them sends to all the others, as plainly as Python allows."""
    conns = []
    while len(conns) < members:
        c, _ = listener.accept()
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conns.append(c)
    listener.close()
    selector = selectors.DefaultSelector()
    pending = {}
    for c in conns:
        selector.register(c, selectors.EVENT_READ)
        pending[c] = bytearray()
    while True:
        for key, _ in selector.select():
            data = key.fileobj.recv(65536)
            if not data:
                os._exit(0)
            buf = pending[key.fileobj]
            buf += data
            # Whole packets only: another member's packet must not land in
            # the middle of this one's.
            data = b"".join(whole_packets(buf))
            for c in conns:
                if data and c is not key.fileobj:
                    c.sendall(data)


@contextlib.contextmanager
def members(net, relay_addr, port, addrs):
    """The members' sockets, each from an address of its own, connected to
    a relay at relay_addr:port; closed afterwards."""
    socks = []
    try:
        for addr in addrs:
            s = net.connect(net.tester, relay_addr, port, timeout=10, source=addr)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            socks.append(s)
        yield socks
    finally:
        for s in socks:
            s.close()


@contextlib.contextmanager
def raw_relay(net, relay_host, addrs):
    """The members' sockets, connected to a plain relay on relay_host."""
    listener = net.listen(relay_host, relay_host.addr, 0, backlog=len(addrs))
    port = listener.getsockname()[1]
    pid = os.fork()
    if pid == 0:
        try:
            relay_child(listener, len(addrs))
        finally:
            os._exit(0)
    listener.close()
    try:
        with members(net, relay_host.addr, port, addrs) as socks:
            yield socks
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)


@contextlib.contextmanager
def bare_relay(net, make_host, addrs):
    """The members' sockets, connected to the bare Win32 program relaying
    under the same Wine as the copy."""
    host, _ = start_bare(make_host, "floor", "-relay")
    try:
        with members(net, host.addr, COMMAND_PORT, addrs) as socks:
            yield socks
    finally:
        host.shutdown()


def host_conference(host):
    host.post(host.main_window().hwnd, UM_STARTCONFERENCE, 1, 0)
    dialog = host.find_window("#32770", "Conference Server ID", timeout=20)
    if not dialog:
        raise SystemExit("no Conference Server ID dialog")
    host.command(dialog, OK)
    if not host.find_window(CONF_CLASS, timeout=20):
        raise SystemExit("no conference window")


def join_all(net, host, addrs, first=0):
    socks = []
    for i, addr in enumerate(addrs, first):
        s = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10, source=addr)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.sendall(build_join(host.name, f"m{i}@{addr}", f"M{i}", request_id=i + 1))
        reply = read_reply(s, timeout=20)
        if not reply.accepted:
            raise SystemExit(f"member {i} was refused: {reply}")
        socks.append(s)
    return socks


def summary(results):
    last = [max(r) for r in results]
    each = [t for r in results for t in r]
    return statistics.median(last), max(last), statistics.median(each)


def figure_line(name, value, unit, floor=None, target=None):
    line(name, value, unit, floor, target, width=44)


def measure(args, net, make_host):
    host = make_host("alice", start=False, exe=args.exe,
                     settings={"Mirvak": {"CONF_AUTO_CONNECT": "1", "CONF_WINDOW": "0 0 900 600 1"}})
    net_host = host.net_host
    addrs = net.add_addresses(net.tester, args.members)
    others = args.members - 1

    with raw_relay(net, net_host, addrs) as socks:
        floor = fan_out(socks[0], socks[1:], args.lines, args.pause)
    with raw_relay(net, net_host, addrs[:3]) as socks:
        floor_flood, floor_passed = flood(socks, args.changes, args.lines, args.pause)
    floor_median, floor_worst, floor_each = summary(floor)
    floor_flood_median, floor_flood_worst, _ = summary(floor_flood)
    figure_line(f"raw relay to {others} sockets, median", floor_median, "ms")
    figure_line(f"raw relay to {others} sockets, worst", floor_worst, "ms")
    figure_line("raw relay, line in a flood, median", floor_flood_median, "ms")
    figure_line(f"raw relay, {args.changes} colour changes", floor_passed, "ms")
    with bare_relay(net, make_host, addrs) as socks:
        # The bare program takes its members as they come: a line sent
        # before the last is taken would miss it.
        time.sleep(2)
        bare = fan_out(socks[0], socks[1:], args.lines, args.pause)
    bare_median, bare_worst, _ = summary(bare)
    figure_line(f"bare Win32 relay to {others} sockets, median", bare_median, "ms")
    figure_line(f"bare Win32 relay to {others} sockets, worst", bare_worst, "ms")

    host.start()
    socks = []
    try:
        host_conference(host)
        # Three members first: one floods, one speaks, one listens.
        socks = join_all(net, host, addrs[:3])
        time.sleep(2)
        in_flood, passed = flood(socks, args.changes, args.lines, args.pause)
        socks += join_all(net, host, addrs[3:], first=3)
        # The greetings go out before the first line is timed.
        time.sleep(2)
        results = fan_out(socks[0], socks[1:], args.lines, args.pause)
    finally:
        for s in socks:
            s.close()
    median, worst, each = summary(results)
    ratio = median / floor_median
    figure_line(f"line to all {others} others, median", median, "ms", floor_median,
                f"< {TARGET_RATIO:g} x floor: {benchlib.verdict(ratio < TARGET_RATIO)}")
    figure_line("  beside the bare Win32 relay", median, "ms", bare_median)
    figure_line(f"line to all {others} others, worst", worst, "ms", floor_worst)
    figure_line("line to one other member, median", each, "ms", floor_each)
    flood_median, flood_worst, _ = summary(in_flood)
    figure_line(f"line in a flood, median of {len(in_flood)}", flood_median, "ms", floor_flood_median)
    figure_line("line in a flood, worst", flood_worst, "ms", floor_flood_worst)
    figure_line(f"{args.changes} colour changes relayed", passed, "ms", floor_passed)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--members", type=int, default=74, help="members of the conference, the sender included")
    parser.add_argument("--lines", type=int, default=40, help="lines sent, one at a time")
    parser.add_argument("--pause", type=float, default=0.05, help="seconds between lines")
    parser.add_argument("--changes", type=int, default=20000, help="colour changes of the flood")
    parser.add_argument("--exe", default=str(BUILD_DIR / "MIRVAK32.exe"), help="the program to measure")
    args = parser.parse_args()
    with benchlib.bench_world() as (net, make_host):
        measure(args, net, make_host)


if __name__ == "__main__":
    main()

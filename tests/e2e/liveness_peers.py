"""Floods that one hostile peer can send, and the yardstick of whether the
program stays live meanwhile: another chat peer's keep-alive query (QCON)
and how long its answer (QAFR) takes, and the one-second tick, seen through
a third caller's Chat Request that nobody answers, which the tick declines
on its 45th second.

The program serves every peer, window and timer on one thread, so a flood
that costs it unbounded work per message, or that keeps its queue full of
posted messages, shows here as a late answer or a late refusal.

Each flood kind sets itself up against a running copy (its calls, the
WhiteSlate, a hosted conference) and then sends from one pump thread as
fast as the copy takes the bytes."""

import select
import socket
import statistics
import threading
import time

import conference_peers as cp
import whiteboard_peers as wbp
from harness import COMMAND_PORT, make_socket
from peers import (PORT_SIZE, ProtocolError, Record, TalkRequest, encode_text, frame, parse_reply, query_record,
                   read_reply)
from test_chat_connection import place_call
from test_conference import HOST_SETTINGS, host_conference, slow_line
from test_whiteboard import open_slate

# The Chat Request dialog's time-out in ticks of the main window's timer.
DECLINE_TICKS = 45


# --- the yardstick -------------------------------------------------------------------

class KeepAlive:
    """A chat peer that asks its keep-alive query again `interval` seconds
    after each answer and keeps the delay of every answer, from the query
    sent to its answer read.  A query still unanswered when it stops counts
    with the time it has waited so far: a copy that never answers has the
    whole wait as its worst delay."""

    def __init__(self, peer, interval=0.02):
        self.peer = peer
        self.interval = interval
        self.samples = []   # (seconds from the start the query was sent, its delay)
        self.asked = None   # when the query that waits now was sent
        self.error = None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.started = time.monotonic()
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        return self

    @property
    def delays(self):
        return [d for _, d in self.samples]

    def _sample(self, sent):
        self.samples.append((sent - self.started, time.monotonic() - sent))
        self.asked = None

    @property
    def waiting(self):
        """Seconds the query out now has waited (0 when none waits)."""
        asked = self.asked
        return time.monotonic() - asked if asked is not None else 0.0

    def _run(self):
        try:
            while not self._stop.is_set():
                sent = self.asked = time.monotonic()
                self.peer.sock.sendall(frame(query_record("QCON")))
                while not self._answered():
                    if self._stop.is_set():
                        self._sample(sent)
                        return
                self._sample(sent)
                self._stop.wait(self.interval)
        except (OSError, ProtocolError) as e:
            self.error = e

    def _answered(self):
        self.peer.sock.settimeout(0.05)
        try:
            chunk = self.peer.sock.recv(65536)
        except socket.timeout:
            return False
        if not chunk:
            raise ProtocolError("the copy closed the yardstick's connection")
        new = self.peer.reader.feed(chunk)
        # Nothing of the stream is looked at again: a long run keeps no
        # history.
        self.peer.reader.events.clear()
        return any(isinstance(e, Record) and e.word == "QAFR" for e in new)


class UnansweredRequest:
    """A third caller's chat request that nobody answers.  The copy shows
    its Chat Request dialog and its tick declines it on the 45th tick that
    finds it: the refusal comes 44 to 45 seconds after the request, by the
    copy's clock, however busy the copy is."""

    def __init__(self, net, host, conn_id=0x7E7E0001, name="ticker"):
        self.sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
        self.sent = time.monotonic()
        self.sock.sendall(TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=name.title(),
                                      address=f"{name}@{net.TESTER_ADDR}").build())
        self.reply = None

    def wait(self, seconds):
        """Seconds from the request to its reply, or None when no reply has
        come within `seconds` of the request (a window, not stretched: it is
        the bound under test)."""
        data = b""
        while len(data) < PORT_SIZE:
            left = self.sent + seconds - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(PORT_SIZE - len(data))
            except socket.timeout:
                return None
            if not chunk:
                raise ProtocolError("the copy closed the request without a reply")
            data += chunk
        took = time.monotonic() - self.sent
        if data[0:4] == b"NACK":
            self.sock.settimeout(10)
            data += self.sock.recv(2)
        self.reply = parse_reply(data)
        return took

    def close(self):
        self.sock.close()


# --- sending as fast as the copy takes it ------------------------------------------------

class Pump:
    """Sends from one thread, for every source, what its iterator yields:
    bytes are sent as fast as the copy takes them, a number is seconds to
    wait before the next item.  A connection that the copy closes ends its
    source."""

    def __init__(self):
        self.sources = []
        self.sent = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def add(self, sock, items):
        self.sources.append([sock, iter(items), b"", 0.0])
        return self

    def start(self):
        for source in self.sources:
            source[0].setblocking(False)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(10)

    def _run(self):
        live = list(self.sources)
        while live and not self._stop.is_set():
            now = time.monotonic()
            wake = now + 0.05
            for source in list(live):
                while not source[2] and source[3] <= now:
                    item = next(source[1], None)
                    if item is None:
                        live.remove(source)
                        break
                    if isinstance(item, (int, float)):
                        source[3] = now + item
                    else:
                        source[2] = memoryview(item)
                if source[3] > now:
                    wake = min(wake, source[3])
            ready = [s[0] for s in live if s[2]]
            if not ready:
                self._stop.wait(max(0.0, wake - time.monotonic()))
                continue
            _, writable, _ = select.select([], ready, [], max(0.0, wake - time.monotonic()))
            for source in [s for s in live if s[0] in writable]:
                try:
                    n = source[0].send(source[2])
                except BlockingIOError:
                    continue
                except OSError:
                    live.remove(source)
                    continue
                self.sent += n
                source[2] = source[2][n:]


def forever(*items):
    while True:
        yield from items


# --- the floods ------------------------------------------------------------------------------

class Flood:
    """One kind of flood against a running copy: `settings` go into the
    copy's settings file, `prepare` makes the flood's connections and state
    before it starts, `pump` sends it."""

    settings = {}

    def __init__(self, net, host):
        self.net = net
        self.host = host
        self.pump = Pump()
        self.socks = []

    def prepare(self):
        raise NotImplementedError

    def start(self):
        self.pump.start()
        return self

    def stop(self):
        self.pump.stop()

    def close(self):
        for s in self.socks:
            s.close()

    def call(self, conn_id, name):
        peer = place_call(self.net, self.host, conn_id, name)
        self.socks.append(peer.sock)
        return peer


def text_lines(size=65536):
    """Chat text as fast typing or a paste sends it: short lines, each ended
    by CR LF, the costliest bytes for a pane (every one scrolls it)."""
    out, i = [], 0
    while sum(map(len, out)) < size:
        out.append(b"line %d " % i + b"x" * (i % 37) + b"\r\n")
        i += 1
    return encode_text(b"".join(out))


class ChatText(Flood):
    """A peer that streams chat text at the speed of the link."""

    def prepare(self):
        peer = self.call(0x7E7E0101, "streamer")
        self.pump.add(peer.sock, forever(text_lines()))


class Slate(Flood):
    """A peer that has joined the copy's open WhiteSlate."""

    def prepare(self):
        peer = wbp.WhiteboardPeer(self.call(0x7E7E0201, "painter"))
        open_slate(self.host, self.host.main_window())
        assert peer.next_messages(1) == [wbp.join()], "the WhiteSlate greets every connection"
        peer.send(wbp.join())
        assert peer.next_messages(1) == [wbp.join()], "a new member is answered"
        self.pump.add(peer.chat.sock, self.messages())

    def messages(self):
        raise NotImplementedError


def wb(*messages):
    return b"".join(frame(wbp.wbdt(m)) for m in messages)


HUGE = 32767
FAR = (560, 382)


def huge_shapes():
    """Draws of filled ellipses with the widest pen in a box of +-32767,
    eight to a message: each message a few dozen bytes on the wire for a
    picture's worth of drawing many times over."""
    corner, far = (-HUGE, -HUGE), (HUGE, HUGE)
    start = wbp.draw_start(wbp.ELLIPSE, [corner] + [far] * 7, flags=1, size=16, trails=1, colours=0x9C)
    more = wbp.more_points([far] * 8)
    return forever(wb(start, *[more] * 63))


class HugeShapes(Slate):
    """A peer that draws huge shapes as fast as the link takes them."""

    def messages(self):
        return huge_shapes()


class UndoCycles(Slate):
    """A full history of draws, the newest of them heavy (filled shapes
    over the whole picture), sent at a pace that lets each message be drawn
    as it comes; then undo and redo of the newest one again and again, each
    redo with one more point for it, so that the whole heavy draw is to be
    drawn anew."""

    LIGHT_DRAWS, LIGHT_MESSAGES = 15, 64
    HEAVY_TOOL, HEAVY_MESSAGES = wbp.RECTANGLE, 8192
    PACE = 16   # messages a burst, one burst every 20 ms

    def draw(self, tool, messages, colours):
        start = wbp.draw_start(tool, [(0, 0)] + [FAR] * 7, flags=1, size=16, trails=1, colours=colours)
        return [start] + [wbp.more_points([FAR] * 8)] * (messages - 1)

    def messages(self):
        history = self.draw(wbp.RECTANGLE, self.LIGHT_MESSAGES, 0xAA) * self.LIGHT_DRAWS
        history += self.draw(self.HEAVY_TOOL, self.HEAVY_MESSAGES, 0xAC)
        for at in range(0, len(history), self.PACE):
            yield wb(*history[at:at + self.PACE])
            yield 0.02
        yield from forever(wb(wbp.undo()), 0.3, wb(wbp.undo(), wbp.more_points([FAR])), 0.3)


class ConferenceColours(Flood):
    """A hosted conference of members that read nothing, their queues at
    the host full of lines, and every one of them changing its colour back
    and forth as fast as the host takes it."""

    settings = HOST_SETTINGS
    MEMBERS = 72
    FILL_LINES = 1500

    def prepare(self):
        slow_line(self.host)
        host_conference(self.host)
        addrs = self.net.add_addresses(self.net.tester, self.MEMBERS)
        for i, addr in enumerate(addrs):
            self.socks.append(stalled_member(self.net, self.host, addr, i))
        # One of them fills every other member's queue with short lines.
        self.socks[0].sendall(b"".join(cp.cdat(b"%d" % (i % 10)) for i in range(self.FILL_LINES)))
        flip = (cp.cclr(1) + cp.cclr(2)) * 512
        for s in self.socks:
            self.pump.add(s, forever(flip))


def stalled_member(net, host, addr, i):
    """A member from an address of its own that reads nothing after the
    host's reply, with a receive window kept small: the host's queue for it
    fills."""
    sock = make_socket(net.tester)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(10)
    sock.bind((addr, 0))
    sock.connect((host.addr, COMMAND_PORT))
    sock.sendall(cp.build_join(host.name, f"m{i}@{addr}", f"M{i}", request_id=0x100 + i))
    reply = read_reply(sock, timeout=20)
    assert reply.accepted, (i, reply)
    return sock


FLOODS = {
    "chat text": ChatText,
    "huge shapes": HugeShapes,
    "undo cycles": UndoCycles,
    "conference colours": ConferenceColours,
}


# --- one measurement ------------------------------------------------------------------------

class Figures:
    """What the yardstick saw while a flood ran."""

    def __init__(self, samples, declined_after, reply, sent):
        self.samples = samples
        self.delays = [d for _, d in samples]
        self.declined_after = declined_after   # seconds, or None: not within the bound
        self.reply = reply
        self.sent = sent                       # bytes the flood sent

    @property
    def worst(self):
        return max(self.delays, default=0.0)

    @property
    def p99(self):
        if len(self.delays) < 2:
            return self.worst
        return statistics.quantiles(self.delays, n=100, method="inclusive")[98]

    def __str__(self):
        declined = "not within the bound" if self.declined_after is None else f"after {self.declined_after:.1f} s"
        at = max(self.samples, key=lambda s: s[1], default=(0.0, 0.0))[0]
        return (f"keep-alive answers: {len(self.delays)}, worst {self.worst * 1000:.0f} ms (asked at {at:.1f} s), "
                f"99th percentile {self.p99 * 1000:.0f} ms; request declined {declined}; "
                f"flood sent {self.sent} bytes")


def measure(net, host, yardstick, flood, bound):
    """Runs the flood (None: the copy stays idle) while the yardstick peer
    asks its keep-alive query and a third caller's request waits for its
    refusal, for at most `bound` seconds; the flood stops then."""
    keep = KeepAlive(yardstick).start()
    if flood:
        flood.start()
    request = UnansweredRequest(net, host)
    try:
        took = request.wait(bound)
    finally:
        if flood:
            flood.stop()
        keep.stop()
    if keep.error:
        raise keep.error
    figures = Figures(keep.samples, took, request.reply, flood.pump.sent if flood else 0)
    request.close()
    return figures

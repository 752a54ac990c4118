"""What the benchmarks in scripts/bench.d share: an X server, a test network
and hosts running the program (the end-to-end tests' machinery), a scripted
caller, and the one line each figure is printed on."""

import contextlib
import os
import shutil
import socket
import statistics
import sys
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import harness  # noqa: E402
from harness import BUILD_DIR, COMMAND_PORT, Host, TestNetwork, Xvfb  # noqa: E402
from peers import ChatPeer, TalkRequest, read_reply  # noqa: E402

CHAT_YES, OK = 133, 1
BARE_EXE = BUILD_DIR / "bare.exe"


def line(name, value, unit, floor=None, target=None, width=34):
    """One figure: its value, its ratio to the floor measured in the same
    run, and the target with its verdict."""
    ratio = f"  ratio to floor {value / floor:.2f}" if floor else ""
    verdict = f"  target {target}" if target else ""
    print(f"{name:<{width}} {value:9.3f} {unit}{ratio}{verdict}", flush=True)


def verdict(ok):
    return "met" if ok else "MISSED"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def median(values):
    return statistics.median(values)


def identity(name, addr):
    return {"LOCALNAME": f"{name}@{addr}", "LOCALPASS": name[:7], "NAME_HANDLE": name.title(),
            "RUNTIME_FLAGS": "1"}


@contextlib.contextmanager
def bench_world():
    """(net, make_host) for one benchmark: make_host(name, start=True,
    settings=None, exe=None) gives a host with the program (or exe)
    installed, a confirmed identity and the given sections besides."""
    if os.geteuid() != 0:
        raise SystemExit("needs root: the copy runs in a network namespace")
    run_dir = BUILD_DIR / "bench" / f"run-{os.getpid()}"
    run_dir.mkdir(parents=True, exist_ok=True)
    xvfb = Xvfb.start(run_dir)
    net = TestNetwork()
    hosts = []
    try:
        template = harness.ensure_template(xvfb.display)

        def make_host(name, start=True, settings=None, exe=None):
            net_host = net.add_host(name)
            host = Host(net_host, run_dir / name, template, xvfb.display, Path(exe or BUILD_DIR / "MIRVAK32.exe"),
                        harness.probe_exe())
            hosts.append(host)
            host.create()
            sections = {"Mirvak": identity(name, net_host.addr)}
            for sec, keys in (settings or {}).items():
                sections.setdefault(sec, {}).update(keys)
            host.write_settings(sections)
            if start:
                host.start()
            return host

        yield net, make_host
    finally:
        for host in hosts:
            host.shutdown()
            host.remove()
        net.close()
        xvfb.stop()
        harness.remove_tree(run_dir)


def wine_prefix(run_dir, display):
    """The environment of a Wine prefix of its own in run_dir/prefix, a copy
    of the template, with its wineserver started (stop_wineserver(env) ends
    it): for programs that a benchmark runs directly, with no test network."""
    prefix = run_dir / "prefix"
    harness.run(["cp", "-a", str(harness.ensure_template(display)), str(prefix)], 120)
    env = harness.wine_env(prefix, display)
    harness.start_wineserver(env)
    return env


@contextlib.contextmanager
def wine_bench(name):
    """(run_dir, env) for a benchmark that runs its programs under Wine
    directly: a run directory, an X server and a prefix of its own
    (wine_prefix), all gone afterwards."""
    run_dir = BUILD_DIR / "bench" / f"{name}-{os.getpid()}"
    run_dir.mkdir(parents=True, exist_ok=True)
    xvfb = Xvfb.start(run_dir)
    env = None
    try:
        env = wine_prefix(run_dir, xvfb.display)
        yield run_dir, env
    finally:
        if env:
            harness.stop_wineserver(env)
        xvfb.stop()
        harness.remove_tree(run_dir)


BARE_CLASS = "MirvakBareFloor"


def start_bare(make_host, name, mode):
    """The bare Win32 program started with mode (-keys or -relay) on a host
    of its own, listening on the command port; returns (host, hwnd)."""
    host = make_host(name, start=False)
    shutil.copy2(BARE_EXE, host.cpath(harness.PROGRAM_DIR) / "bare.exe")
    proc = host.start_windows_program(rf"{harness.PROGRAM_DIR}\bare.exe", mode, label="bare")
    host.wait_listening(proc=proc)
    hwnd = host.find_window(BARE_CLASS, timeout=20)
    if not hwnd or not proc.running:
        raise SystemExit(f"the bare program did not start: {proc.output()}")
    return host, hwnd


def call(net, host, conn_id, name):
    """A scripted peer on the tester calls the copy, which the probe makes
    accept; returns the peer once the copy's greeting records are in."""
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=name.title(),
                             address=f"{name}@{net.TESTER_ADDR}").build())
    dialog = host.find_window("#32770", timeout=20)
    if not dialog:
        raise SystemExit("no Chat Request dialog")
    host.click(dialog, CHAT_YES)
    host.command(dialog, OK)
    reply = read_reply(sock, timeout=15)
    if not reply.accepted:
        raise SystemExit(f"call refused: {reply}")
    peer = ChatPeer(sock)
    peer.wait_for(lambda r: len(r.records) >= 4, 10)
    return peer


class ReaderThread:
    """A thread that reads and stamps arrivals in _run until stop()."""

    def __init__(self):
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        raise NotImplementedError

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.done.set()
        self.thread.join(5)

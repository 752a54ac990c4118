"""What the benchmarks in scripts/bench.d share: a network, an X server and
a Wine template for the run, a copy of the program with its identity, and
the one line per figure that each prints."""

import contextlib
import os
import threading
from pathlib import Path

import harness
from harness import BUILD_DIR, Host, TestNetwork, Xvfb


@contextlib.contextmanager
def bench_run():
    """(run directory, X server, test network, template prefix), all
    removed again at the end."""
    if os.geteuid() != 0:
        raise SystemExit("needs root: the copy runs in a network namespace")
    run_dir = BUILD_DIR / "bench" / f"run-{os.getpid()}"
    run_dir.mkdir(parents=True, exist_ok=True)
    xvfb = Xvfb.start(run_dir)
    net = TestNetwork()
    try:
        yield run_dir, xvfb, net, harness.ensure_template(xvfb.display)
    finally:
        net.close()
        xvfb.stop()
        harness.remove_tree(run_dir)


def start_copy(run, net_host, exe=None, settings=None):
    """The program on net_host with a confirmed identity named after the
    host, and the given settings besides; the caller shuts it down."""
    run_dir, xvfb, _, template = run
    name = net_host.name
    host = Host(net_host, run_dir / name, template, xvfb.display, Path(exe or BUILD_DIR / "MIRVAK32.exe"),
                harness.probe_exe())
    host.create()
    keys = {"LOCALNAME": f"{name}@{net_host.addr}", "LOCALPASS": name[:7], "NAME_HANDLE": name.title(),
            "RUNTIME_FLAGS": "1"}
    keys.update(settings or {})
    host.write_settings({"Mirvak": keys})
    host.start()
    return host


def figure(name, value, unit, floor=None, target=None, width=34):
    """One benchmark figure, with its ratio to the floor and its target."""
    ratio = f"  ratio to floor {value / floor:.2f}" if floor else ""
    verdict = f"  target {target}" if target else ""
    print(f"{name:<{width}} {value:9.3f} {unit}{ratio}{verdict}", flush=True)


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

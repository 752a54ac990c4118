"""Fixtures of the end-to-end tests (see harness.py for the machinery).

    def test_example(program, net):
        alice = program("alice")           # namespace, prefix, program running
        main = alice.main_window()
        with net.connect(net.tester, alice.addr, COMMAND_PORT) as s:
            ...
        assert alice.stop() == 0
"""

import os
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import (ARTIFACTS_DIR, BUILD_DIR, WORK_DIR, Host, TestNetwork, Xvfb,  # noqa: E402
                     remove_tree, safe_name)


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_makereport(item, call):
    """Keeps each phase's report on the item, so that fixtures can tell at
    teardown whether their test failed."""
    outcome = yield
    rep = outcome.get_result()
    setattr(item, "rep_" + rep.when, rep)


def pytest_collection_modifyitems(config, items):
    """A shard of a full run (scripts/test) runs only the tests its list
    names; the list holds ids as collected (file::test[params])."""
    listed = os.environ.get("MIRVAK_E2E_SHARD")
    if not listed:
        return
    wanted = {line for line in Path(listed).read_text().splitlines() if line}
    keep, drop = [], []
    for item in items:
        (keep if item.nodeid in wanted else drop).append(item)
    missing = wanted - {item.nodeid for item in keep}
    if missing:
        raise pytest.UsageError(f"{listed} names tests that were not collected: {sorted(missing)[:5]}")
    if drop:
        config.hook.pytest_deselected(items=drop)
    items[:] = keep


def node_failed(node):
    return any(getattr(getattr(node, f"rep_{when}", None), "failed", False)
               for when in ("setup", "call"))


def node_id(node):
    return safe_name(f"{Path(node.fspath).stem}.{node.name}")


def _require_root():
    if os.geteuid() != 0:
        pytest.skip("needs root: the tests run each host in a network namespace")


@pytest.fixture(scope="session")
def run_dir():
    """This run's scratch directory; those of earlier runs that are over
    (and their namespaces) are removed."""
    _require_root()
    base = WORK_DIR / "runs"
    base.mkdir(parents=True, exist_ok=True)
    for old in base.iterdir():
        pid = old.name.rsplit("-", 1)[-1]
        if not (pid.isdigit() and harness.pid_alive(int(pid))):
            # The shards of one run start together and may clear the same
            # old directory at once: what the other took is gone already.
            shutil.rmtree(old, ignore_errors=True)
    harness.remove_stale_namespaces()
    d = base / f"run-{os.getpid()}"
    d.mkdir()
    yield d
    # Kept only while it holds what a failed test left behind.
    if not any(p.is_dir() for p in d.iterdir()):
        remove_tree(d)


@pytest.fixture(scope="session")
def xvfb(run_dir):
    for tool in (harness.XVFB, harness.WINE64, harness.WINESERVER):
        if not os.access(tool, os.X_OK):
            pytest.fail(f"{tool} is missing (see the packages in the README)")
    server = Xvfb.start(run_dir)
    yield server
    server.stop()


@pytest.fixture(scope="session")
def template_prefix(xvfb):
    return harness.ensure_template(xvfb.display)


@pytest.fixture(scope="session")
def mirvak_exe():
    exe = Path(os.environ.get("MIRVAK_EXE") or BUILD_DIR / "MIRVAK32.exe")
    if not exe.is_file():
        pytest.fail(f"{exe} does not exist: build the program first")
    return exe


@pytest.fixture(scope="session")
def probe_exe():
    return harness.probe_exe()


@pytest.fixture
def artifacts_dir(request):
    """Where a failing test leaves its evidence; emptied as the test starts."""
    d = ARTIFACTS_DIR / node_id(request.node)
    remove_tree(d)
    return d


@pytest.fixture
def net(run_dir):
    _require_root()
    network = TestNetwork()
    yield network
    network.close()


@pytest.fixture
def screenshot(xvfb):
    """screenshot(name) saves the whole screen as <artifacts>/<name>.png."""
    def take(name):
        return xvfb.screenshot(ARTIFACTS_DIR / f"{safe_name(name)}.png")
    return take


def default_identity(name, addr):
    """A confirmed identity, so that the program starts without asking for
    one (a plain password is still read from the settings file)."""
    return {"LOCALNAME": f"{name}@{addr}", "LOCALPASS": name[:7], "NAME_HANDLE": name.title(),
            "RUNTIME_FLAGS": "1"}


@pytest.fixture
def program(request, mirvak_exe, probe_exe, net, xvfb, template_prefix, run_dir, artifacts_dir):
    """program(name, *args, start=True, identity=True, settings=None,
    wait_listening=True, nat=None) -> Host: a new host of `net` with its own prefix;
    settings ({section: {key: value}} or text) are written to MIRVAK.INI
    before the start, over the default identity unless identity=False."""
    hosts = []
    work = run_dir / node_id(request.node)
    xvfb.centre_pointer()

    def make(name=None, *args, start=True, identity=True, settings=None, wait_listening=True, nat=None):
        name = name or f"host{len(hosts) + 1}"
        # nat: {"public": ..., "lan": ..., "outside": ...}, a host behind
        # its own address-translating router (TestNetwork.add_nat_host).
        net_host = net.add_nat_host(name, **nat) if nat else net.add_host(name)
        host = Host(net_host, work / name, template_prefix, xvfb.display, mirvak_exe, probe_exe)
        hosts.append(host)
        host.create()
        if isinstance(settings, str):
            host.write_settings(settings)
        elif identity or settings:
            sections = {"Mirvak": default_identity(name, net_host.addr)} if identity else {}
            for sec, keys in (settings or {}).items():
                sections.setdefault(sec, {}).update(keys)
            host.write_settings(sections)
        if start:
            host.start(*args, wait_listening=wait_listening)
        return host

    yield make

    failed = node_failed(request.node)
    if failed and hosts:
        try:
            xvfb.screenshot(artifacts_dir / "screen.png")
        except Exception as e:  # evidence is best effort; the failure is reported anyway
            artifacts_dir.mkdir(parents=True, exist_ok=True)
            (artifacts_dir / "screen-error.txt").write_text(str(e))
        for host in hosts:
            host.save_artifacts(artifacts_dir / host.name)
    for host in hosts:
        host.shutdown()
        if not failed:
            host.remove()
    if not failed and work.exists():
        shutil.rmtree(work, ignore_errors=True)

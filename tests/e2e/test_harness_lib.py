"""The harness's start of a copy on its own (no Wine, no namespaces): a copy
whose Wine process was lost before the program ran is started again, and a
copy that ended in any other way is reported, not started again."""

import subprocess

import pytest

import harness
from harness import Host, WineProcess


class EndedPopen:
    """A process that has already ended with this code."""

    def __init__(self, code):
        self.pid = 4242
        self.code = code

    def poll(self):
        return self.code

    def wait(self, timeout=None):
        return self.code


class RunningPopen(EndedPopen):
    def __init__(self):
        super().__init__(None)

    def wait(self, timeout=None):
        raise subprocess.TimeoutExpired("wine64", timeout)


def fake_host(tmp_path, monkeypatch, outcomes):
    """A host whose starts end as outcomes says, one after another: (code,
    what it says) for a process that ended, or "listens"."""
    host = object.__new__(Host)
    host.name = "alice"
    host.program = None
    host.processes = []
    listening = []
    starts = iter(outcomes)

    def start_windows_program(winpath, *args, label=None, cwd=None):
        outcome = next(starts)
        n = len(host.processes) + 1
        out, err = tmp_path / f"{n}.out", tmp_path / f"{n}.err"
        out.write_bytes(b"")
        err.write_bytes(b"")
        if outcome == "listens":
            listening.append(True)
            popen = RunningPopen()
        else:
            code, said = outcome
            err.write_bytes(said)
            popen = EndedPopen(code)
        proc = WineProcess(popen, list(args), out, err)
        host.processes.append(proc)
        return proc

    monkeypatch.setattr(host, "start_windows_program", start_windows_program, raising=False)
    monkeypatch.setattr(host, "is_listening", lambda port=harness.COMMAND_PORT: bool(listening), raising=False)
    monkeypatch.setattr(host, "msgbox", lambda timeout=0: None, raising=False)
    return host


@pytest.mark.parametrize("outcomes, starts, listens", [
    # Lost once, then it runs.
    ([(1, b""), "listens"], 2, True),
    # Lost three times: reported after the third.
    ([(1, b""), (1, b""), (1, b""), "listens"], 3, False),
    # Code 1 with something said, or another code with nothing said: the
    # program ran and ended, which is reported at once.
    ([(1, b"wine: Unhandled page fault"), "listens"], 1, False),
    ([(0, b""), "listens"], 1, False),
    ([(5, b""), "listens"], 1, False),
], ids=["lost once", "lost three times", "code 1 with words", "code 0", "an exception's code"])
def test_start_again_only_after_a_lost_wine_process(tmp_path, monkeypatch, outcomes, starts, listens):
    host = fake_host(tmp_path, monkeypatch, outcomes)
    if listens:
        proc = host.start(timeout=1.0)
        assert host.program is proc and proc.running
    else:
        with pytest.raises(AssertionError, match="program on alice exited with"):
            host.start(timeout=1.0)
    assert len(host.processes) == starts

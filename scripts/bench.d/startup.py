"""Start-up: how long a copy takes from its start until its command port
listens, beside a bare Win32 program that opens a window with a menu and
listens on the same port, started the same way under the same Wine in the
same prefix, the two taking turns so both meet the same load."""

import argparse
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import BARE_EXE, line, median, verdict  # noqa: E402
from harness import COMMAND_PORT, MAIN_CLASS, PROGRAM_DIR, listening_ports, wait_until  # noqa: E402

TARGET_RATIO = 1.5


def time_to_listen(host, winpath, window_class):
    """Seconds from the start of the program until the port listens; the
    program is closed again afterwards."""
    start = time.perf_counter()
    proc = host.start_windows_program(winpath, label=Path(winpath.replace("\\", "/")).stem)
    listened = wait_until(lambda: COMMAND_PORT in listening_ports(host.ns) or not proc.running, 60,
                          interval=0.002)
    took = time.perf_counter() - start
    if not listened or not proc.running:
        raise SystemExit(f"{winpath} did not listen: {proc.output()}")
    host.probe_rc("close", f"class:{window_class}")
    if proc.wait(30) is None:
        proc.kill()
    wait_until(lambda: COMMAND_PORT not in listening_ports(host.ns), 30)
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=11, help="starts timed of each")
    args = parser.parse_args()

    with benchlib.bench_world() as (net, make_host):
        host = make_host("alice", start=False)
        shutil.copy2(BARE_EXE, host.cpath(PROGRAM_DIR) / "bare.exe")
        # The first start of each makes Wine load what both need from disk.
        time_to_listen(host, rf"{PROGRAM_DIR}\MIRVAK32.exe", MAIN_CLASS)
        time_to_listen(host, rf"{PROGRAM_DIR}\bare.exe", "MirvakBareFloor")
        program, bare = [], []
        for _ in range(args.rounds):
            program.append(time_to_listen(host, rf"{PROGRAM_DIR}\MIRVAK32.exe", MAIN_CLASS) * 1000.0)
            bare.append(time_to_listen(host, rf"{PROGRAM_DIR}\bare.exe", "MirvakBareFloor") * 1000.0)
        floor = median(bare)
        line("bare program to listening", floor, "ms")
        line("start-up to listening", median(program), "ms", floor)
        # Each start is paired with the bare one right after it, which met
        # the same load: the ratio within each pair is steadier than the
        # ratio of the two medians when the machine's load comes and goes.
        ratio = median([p / b for p, b in zip(program, bare)])
        print(f"{'start-up over bare, per pair':<34} {ratio:9.3f} x  target <= {TARGET_RATIO}: "
              f"{verdict(ratio <= TARGET_RATIO)}", flush=True)


if __name__ == "__main__":
    main()

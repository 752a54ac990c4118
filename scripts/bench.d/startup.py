"""Start-up: how long a copy takes from its start until its command port
listens, beside a bare Win32 program that opens a window with a menu and
listens on the same port, started the same way under the same Wine in the
same prefix, the two taking turns so both meet the same load.  --beside
PATH times another build in the same turns (from a folder of its own,
with the engines beside it), so that two builds meet the same load too."""

import argparse
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import BARE_EXE, line, median, verdict  # noqa: E402
from harness import COMMAND_PORT, MAIN_CLASS, PROGRAM_DIR, listening_ports, wait_until  # noqa: E402

TARGET_RATIO = 1.1
BESIDE_DIR = r"C:\beside"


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
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build timed in the same run, its starts taking turns with the first's")
    args = parser.parse_args()

    with benchlib.bench_world() as (net, make_host):
        host = make_host("alice", start=False, exe=args.exe)
        shutil.copy2(BARE_EXE, host.cpath(PROGRAM_DIR) / "bare.exe")
        programs = [(rf"{PROGRAM_DIR}\MIRVAK32.exe", "")]
        if args.beside:
            beside = Path(args.beside)
            folder = host.cpath(BESIDE_DIR)
            folder.mkdir(parents=True, exist_ok=True)
            for made in [beside, *beside.parent.glob("*.dll")]:
                shutil.copy2(made, folder / made.name)
            programs.append((rf"{BESIDE_DIR}\{beside.name}", " (beside)"))
        # The first start of each makes Wine load what they need from disk.
        for winpath, _ in programs:
            time_to_listen(host, winpath, MAIN_CLASS)
        time_to_listen(host, rf"{PROGRAM_DIR}\bare.exe", "MirvakBareFloor")
        times = [[] for _ in programs]
        bare = []
        for _ in range(args.rounds):
            for (winpath, _), kept in zip(programs, times):
                kept.append(time_to_listen(host, winpath, MAIN_CLASS) * 1000.0)
            bare.append(time_to_listen(host, rf"{PROGRAM_DIR}\bare.exe", "MirvakBareFloor") * 1000.0)
        floor = median(bare)
        line("bare program to listening", floor, "ms")
        for (_, label), kept in zip(programs, times):
            line(f"start-up to listening{label}", median(kept), "ms", floor)
            # Each start is paired with the bare one of its round, which met
            # the same load: the ratio within each pair is steadier than the
            # ratio of the two medians when the machine's load comes and goes.
            ratio = median([p / b for p, b in zip(kept, bare)])
            print(f"{'start-up over bare, per pair' + label:<34} {ratio:9.3f} x  target <= {TARGET_RATIO}: "
                  f"{verdict(ratio <= TARGET_RATIO)}", flush=True)


if __name__ == "__main__":
    main()

"""Speech: what the speech engine (FBVSPCH.DLL, flite with its voices
built in) costs and how soon it is heard, each beside a floor measured in
the same run.

Real-time factor: CPU seconds under Wine per second of speech made, for a
long sentence said with the default voice (EM32_1K8, flite's rms) at the
default pitch and speed, the samples going to a file (speechbench.exe
rtf); the floor is flite itself built natively from the same source with
the same options, synthesising the same sentence with the same voice
(floor/flite_native.c).

Delay to the first sample: from the moment a line reaches speechbench.exe
(which then makes SpeakText's two engine calls, TextToPhonetics and
SpeakPhonetics) to the first sample that is not silence in the sound
device's playback file (an ALSA file device, see tests/e2e/audio.py), for
a short sentence and for the long one; the floor is a bare Win32 program
that opens the same device on the same signal and plays a tone
(floor/waveout.cpp).  Each figure is the median of several phrases after
one that is not counted (the first opening of the device in a process
loads Wine's sound drivers).

The engine runs without the log that end-to-end hosts give it
(FBVSPCH_LOG): the program's users have none, and its line, written as
each phrase starts, would be timed with it."""

import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import line, median  # noqa: E402
from audio import enable_audio  # noqa: E402
from harness import BUILD_DIR, PROGRAM_DIR, WINE64, HarnessError, netns_cmd, wait_until  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
LONG = ("When the weather turns cold in the autumn, the people of the valley gather the last of the apples, "
        "mend the fences along the river, and tell each other the old stories about the winters that came "
        "before, long into the night.")
SHORT = "Hello there, how are you today?"
NATIVE_PREFIX = BUILD_DIR.parent / "deps" / "native"
# The libraries of flite for the host that the floor links, in link order
# (scripts/build-deps native BUILD_ROOT bench).
NATIVE_FLITE = ("flite_cmu_us_rms", "flite_usenglish", "flite_cmulex", "flite")


def engine_env(host):
    """The host's environment without the engine's log."""
    return {name: value for name, value in host.env.items() if name != "FBVSPCH_LOG"}


def native_floor(run_dir, text_file, repeats):
    """(CPU seconds, speech seconds) of flite synthesising natively."""
    exe = run_dir / "flite_native"
    lib = NATIVE_PREFIX / "lib"
    subprocess.run(["gcc", "-O2", f"-I{NATIVE_PREFIX / 'include' / 'flite'}",
                    str(REPO / "scripts" / "bench.d" / "floor" / "flite_native.c"), "-o", str(exe), f"-L{lib}",
                    *(f"-l{name}" for name in NATIVE_FLITE), "-lm"], check=True)
    out = subprocess.run([str(exe), str(text_file), str(repeats)], check=True, capture_output=True, text=True)
    cpu, seconds = out.stdout.split()
    return float(cpu), float(seconds)


def engine_rtf(host, text_file, repeats):
    """(CPU seconds, speech seconds) of the engine under Wine."""
    out = host.root / "rtf.out"
    with open(out, "wb") as f:
        proc = subprocess.run(netns_cmd(host.ns, [WINE64, rf"{PROGRAM_DIR}\speechbench.exe", "rtf",
                                                  f"Z:{text_file}", str(repeats), f"Z:{host.root / 'rtf.raw'}"]),
                              env=engine_env(host), cwd=host.cpath(PROGRAM_DIR), stdin=subprocess.DEVNULL,
                              stdout=f,
                              stderr=subprocess.DEVNULL, timeout=600)
    if proc.returncode != 0:
        raise SystemExit(f"speechbench rtf failed with {proc.returncode}")
    cpu, seconds = out.read_bytes().split()
    return float(cpu), float(seconds)


def first_sample_delays(host, audio, command, texts):
    """Seconds from each line written to the program (command: its path
    and arguments) to the first sample that is not silence played, one per
    text; every text's sound must end (the program says "done") before the
    next starts."""
    exe = command[0]
    out = host.root / f"{exe.rsplit(chr(92), 1)[-1]}.out"
    with open(out, "wb") as f:
        proc = subprocess.Popen(netns_cmd(host.ns, [WINE64] + command),
                                env=engine_env(host), cwd=host.cpath(PROGRAM_DIR), stdin=subprocess.PIPE, stdout=f,
                                stderr=subprocess.DEVNULL)
    delays = []
    try:
        for n, text in enumerate(texts, 1):
            audio.playback_path.unlink(missing_ok=True)
            start = time.monotonic()
            proc.stdin.write(text.encode() + b"\n")
            proc.stdin.flush()
            heard = None
            while heard is None and time.monotonic() - start < 60:
                if audio.playback().strip(b"\0"):
                    heard = time.monotonic() - start
                else:
                    time.sleep(0.0005)
            if heard is None:
                raise SystemExit(f"nothing was heard from {exe}")
            delays.append(heard)
            if not wait_until(lambda: out.read_bytes().count(b"done") >= n, 60):
                raise SystemExit(f"{exe} did not finish its sound")
        proc.stdin.write(b"\n")
        proc.stdin.flush()
        proc.wait(30)
    finally:
        if proc.poll() is None:
            proc.kill()
    return delays


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repeats", type=int, default=10, help="times the long sentence is synthesised for the RTF")
    parser.add_argument("--phrases", type=int, default=5, help="phrases timed for each delay")
    args = parser.parse_args()
    for built in ("speechbench.exe", "waveout.exe", "FBVSPCH.dll"):
        if not (BUILD_DIR / built).is_file():
            raise SystemExit(f"{BUILD_DIR / built} is missing: build the x86_64 tree first")
    missing = [lib for lib in NATIVE_FLITE if not (NATIVE_PREFIX / "lib" / f"lib{lib}.a").is_file()]
    if missing or not (NATIVE_PREFIX / "include" / "flite" / "flite.h").is_file():
        raise SystemExit(f"no native flite in {NATIVE_PREFIX} (lacking {' '.join(missing) or 'flite.h'}): "
                         f"scripts/bench builds it, as does scripts/build-deps native BUILD_ROOT bench")

    with benchlib.bench_world() as (net, make_host):
        host = make_host("alice", start=False)
        for exe in ("speechbench.exe", "waveout.exe"):
            (host.cpath(PROGRAM_DIR) / exe).write_bytes((BUILD_DIR / exe).read_bytes())
        text_file = host.root / "long.txt"
        text_file.write_text(LONG.lower() + " ")

        cpu, seconds = engine_rtf(host, text_file, args.repeats)
        floor_cpu, floor_seconds = native_floor(host.root, text_file, args.repeats)
        line("speech CPU s per s of speech", cpu / seconds, "", floor_cpu / floor_seconds)
        line("  long sentence spoken for", seconds / args.repeats, "s")

        try:
            audio = enable_audio(host)
        except HarnessError as e:
            raise SystemExit(f"no sound device for the delay: {e}")
        count = args.phrases + 1
        floor = first_sample_delays(host, audio, [rf"{PROGRAM_DIR}\waveout.exe"], ["tone"] * count)[1:]
        for name, text in (("short", SHORT), ("long", LONG)):
            delays = first_sample_delays(host, audio, [rf"{PROGRAM_DIR}\speechbench.exe", "say"],
                                         [text.lower() + " "] * count)[1:]
            line(f"first sample, {name} sentence, ms", median(delays) * 1000, "", median(floor) * 1000)


if __name__ == "__main__":
    main()

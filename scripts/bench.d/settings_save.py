"""Settings save: how long a copy takes from a dialog's OK until its
settings file is written and the window takes input again, beside a bare
Win32 program writing one key of a profile file on a command, in the same
prefix and run.

The dialog is the Answering Machine Message dialog, whose OK saves every
setting the settings dialogs own.  Each round starts from the same settings
file, which holds the identity, other sections and comments but none of
those settings (the first save of a user); a second figure is a save in
which only the message changed.  The probe sends OK, waits for the dialog
to go and then for one round trip to the main window, which its thread
answers only once the save is over."""

import argparse
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import BARE_EXE, line, median, verdict  # noqa: E402
from harness import MAIN_CLASS, PROGRAM_DIR  # noqa: E402

TARGET_MS = 200.0
IDM_ANSWER_MESSAGE = 91
IDC_ANSWER_MESSAGE = 451
OK = 1

OTHER_SECTIONS = """; settings of the bench user
[SOUNDS]
Chime=C:\\mirvak\\chime.wav
[MACROS]
F1=hello there
F2=see you
[PICTURES]
bob@192.0.2.3=C:\\mirvak\\bob.jpg
"""


def settings_text(name, addr):
    keys = benchlib.identity(name, addr)
    return "[Mirvak]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()) + OTHER_SECTIONS


def timed_save(host, main_hwnd, message):
    host.post(main_hwnd, 0x0111, IDM_ANSWER_MESSAGE, 0)
    dialog = host.find_window("#32770", "Answering Machine Message", timeout=30)
    if not dialog:
        raise SystemExit("no Answering Machine Message dialog")
    host.set_item_text(dialog, IDC_ANSWER_MESSAGE, message)
    return int(host.probe("timecommand", dialog, OK, main_hwnd, timeout=180)) / 1000.0


def bare_floor(host, rounds):
    proc = host.start_windows_program(rf"{PROGRAM_DIR}\bare.exe", "BARE.INI", label="bare")
    try:
        hwnd = host.find_window("MirvakBareFloor", timeout=30)
        if not hwnd:
            raise SystemExit("the bare program did not open its window")
        return [int(host.probe("timecommand", hwnd, OK, hwnd, timeout=60)) / 1000.0 for _ in range(rounds)]
    finally:
        proc.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=5, help="saves timed")
    args = parser.parse_args()

    with benchlib.bench_world() as (net, make_host):
        host = make_host("alice", start=False)
        host.write_settings(settings_text("alice", host.addr))
        host.start()
        main_hwnd = host.find_window(MAIN_CLASS, timeout=30)
        first, again = [], []
        for i in range(args.rounds):
            host.write_settings(settings_text("alice", host.addr))
            first.append(timed_save(host, main_hwnd, f"away for a while ({i})"))
            again.append(timed_save(host, main_hwnd, f"back soon ({i})"))
            saved = host.read_settings().get("Mirvak", {})
            if saved.get("ANSWER_MSG") != f"back soon ({i})" or "VOICE_DUPLEX" not in saved:
                raise SystemExit(f"the settings file does not hold the save: {saved}")
        host.stop()

        shutil.copy2(BARE_EXE, host.cpath(PROGRAM_DIR) / "bare.exe")
        floor = median(bare_floor(host, args.rounds * 2))
        line("bare program writes one key", floor, "ms")
        line("OK to settings written, first", median(first), "ms", floor,
             f"< {TARGET_MS:.0f} ms: {verdict(median(first) < TARGET_MS)}")
        line("OK to settings written, one key", median(again), "ms", floor,
             f"< {TARGET_MS:.0f} ms: {verdict(median(again) < TARGET_MS)}")


if __name__ == "__main__":
    main()

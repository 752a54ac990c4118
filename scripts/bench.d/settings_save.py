"""Settings save: how long a copy takes from a dialog's OK until its
settings file is written and the window takes input again, beside a bare
Win32 program writing one key of a profile file on a command, in the same
prefix and run.  The bare program also writes its key after the OK of a
small dialog of its own, and flushes it to the disk (a save that survives a
power cut, as the copy's does).

The dialog is the Answering Machine Message dialog, whose OK saves every
setting the settings dialogs own.  Each round starts from the same settings
file, which holds the identity, other sections and comments but none of
those settings (the first save of a user); a second figure is a save in
which only the message changed.  The probe sends OK, waits for the dialog
to go and then for one round trip to the main window, which its thread
answers only once the save is over.  Of that time, what comes after the
dialog was gone is the save itself: closing a dialog costs Wine more than
the save's target, in the bare program too, so the target is the save's.
With --beside, another build is measured in the same run, the two taking
turns round by round."""

import argparse
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import BARE_EXE, line, median, verdict  # noqa: E402
from harness import MAIN_CLASS, PROGRAM_DIR  # noqa: E402

TARGET_MS = 5.0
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


def timed_ok(host, dialog, wait_hwnd):
    """(OK until the program answers again, of which after the dialog was
    gone), in milliseconds."""
    total, gone = (int(v) / 1000.0 for v in host.probe("timecommand", dialog, OK, wait_hwnd, timeout=180).split())
    return total, total - gone


def timed_save(host, main_hwnd, message):
    host.post(main_hwnd, 0x0111, IDM_ANSWER_MESSAGE, 0)
    dialog = host.find_window("#32770", "Answering Machine Message", timeout=30)
    if not dialog:
        raise SystemExit("no Answering Machine Message dialog")
    host.set_item_text(dialog, IDC_ANSWER_MESSAGE, message)
    return timed_ok(host, dialog, main_hwnd)


def medians(times):
    return tuple(median(t[i] for t in times) for i in range(2))


class Copy:
    """One build on a host of its own, with the saves timed so far."""

    def __init__(self, make_host, name, exe):
        self.host = make_host(name, start=False, exe=exe)
        self.name = name
        self.host.write_settings(settings_text(name, self.host.addr))
        self.host.start()
        self.main = self.host.find_window(MAIN_CLASS, timeout=30)
        self.first, self.again = [], []

    def round(self, i):
        self.host.write_settings(settings_text(self.name, self.host.addr))
        self.first.append(timed_save(self.host, self.main, f"away for a while ({i})"))
        self.again.append(timed_save(self.host, self.main, f"back soon ({i})"))
        saved = self.host.read_settings().get("Mirvak", {})
        if saved.get("ANSWER_MSG") != f"back soon ({i})" or "VOICE_DUPLEX" not in saved:
            raise SystemExit(f"the settings file does not hold the save: {saved}")

    def report(self, label, dialog_floor, flushed_floor):
        for what, times in (("first", self.first), ("one key", self.again)):
            total, after = medians(times)
            line(f"OK to settings written, {what}{label}", total, "ms", dialog_floor[0])
            line(f"  after the dialog was gone{label}", after, "ms", flushed_floor[1],
                 f"< {TARGET_MS:.0f} ms: {verdict(after < TARGET_MS)}")


BARE_OPEN_DIALOG = 100


def bare_dialog_ok(host, hwnd):
    host.post(hwnd, 0x0111, BARE_OPEN_DIALOG, 0)
    dialog = host.find_window("#32770", "Bare Settings", timeout=30)
    if not dialog:
        raise SystemExit("the bare program did not open its dialog")
    return timed_ok(host, dialog, hwnd)


def bare_floor(host, rounds, *args):
    """The median of the bare program's key written on the command itself,
    and the medians of its key written after a dialog's OK (OK until it
    answers again, of which after the dialog was gone)."""
    proc = host.start_windows_program(rf"{PROGRAM_DIR}\bare.exe", *args, label="bare")
    try:
        hwnd = host.find_window("MirvakBareFloor", timeout=30)
        if not hwnd:
            raise SystemExit("the bare program did not open its window")
        direct, dialog = [], []
        for _ in range(rounds):
            direct.append(int(host.probe("timecommand", hwnd, OK, hwnd, timeout=60)) / 1000.0)
            dialog.append(bare_dialog_ok(host, hwnd))
        return median(direct), medians(dialog)
    finally:
        proc.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=5, help="saves timed")
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build measured in the same run, its rounds taking turns with the first's")
    args = parser.parse_args()

    with benchlib.bench_world() as (net, make_host):
        copies = [Copy(make_host, "alice", args.exe)]
        if args.beside:
            copies.append(Copy(make_host, "bob", args.beside))
        for i in range(args.rounds):
            for copy in copies:
                copy.round(i)
        for copy in copies:
            copy.host.stop()

        host = copies[0].host
        shutil.copy2(BARE_EXE, host.cpath(PROGRAM_DIR) / "bare.exe")
        floor, dialog = bare_floor(host, args.rounds * 2, "BARE.INI")
        flushed, flushed_dialog = bare_floor(host, args.rounds * 2, "-flush", "BARE.INI")
        line("bare program writes one key", floor, "ms")
        line("  after a dialog's OK", dialog[0], "ms", floor)
        line("  after the dialog was gone", dialog[1], "ms", floor)
        line("bare program writes and flushes it", flushed, "ms", floor)
        line("  after a dialog's OK", flushed_dialog[0], "ms", floor)
        line("  after the dialog was gone", flushed_dialog[1], "ms", floor)
        for copy, label in zip(copies, ["", " (beside)"]):
            copy.report(label, dialog, flushed_dialog)


if __name__ == "__main__":
    main()

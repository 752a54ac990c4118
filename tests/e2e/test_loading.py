"""Code is loaded and started only from the system directory and the
program's own: libraries and programs of the same names planted in the
current directory or in a folder on the PATH never run."""

import shutil

from audio import enable_audio
from harness import BUILD_DIR, PROGRAM_DIR, wait_until
from voice_peers import VoicePeer, chat_with, vudp_record

# Stand-ins that leave "<their name>.ran" beside themselves once run.
PLANTED = BUILD_DIR / "planted"
LIBRARIES = ["CTL3D32.DLL", "FBVSPCH.DLL", "VDK32116.DLL"]
PROGRAMS = ["NOTEPAD.EXE", "WRITE.EXE", "CHARMAP.EXE"]
START_DIR, PATH_DIR = r"C:\users\Public\Downloads", r"C:\tools"
VIEW_LOG, USERS_GUIDE = 23, 97
VOICE_YES, OK = 422, 1


def plant(host, winpath):
    folder = host.cpath(winpath)
    folder.mkdir(parents=True, exist_ok=True)
    for name in LIBRARIES:
        shutil.copy2(PLANTED / "planted.dll", folder / name)
    for name in PROGRAMS:
        shutil.copy2(PLANTED / "planted.exe", folder / name)
    return folder


def ran(*folders):
    return sorted(str(p) for folder in folders for p in folder.glob("*.ran"))


def test_code_planted_in_the_current_directory_or_on_the_path_never_runs(program, net):
    # A sound device, as a voice call needs; alerts play no file.
    alice = program("alice", start=False,
                    settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "ALERTWAV": "NO_ALERT.WAV"}})
    enable_audio(alice)
    # Without its engines beside it, a copy that looked for them by name
    # would go on to the planted ones.
    for engine in ("FBVSPCH.dll", "VDK32116.dll"):
        alice.cpath(rf"{PROGRAM_DIR}\{engine}").unlink()
    folders = [plant(alice, START_DIR), plant(alice, PATH_DIR)]
    alice.env["WINEPATH"] = PATH_DIR
    alice.start(cwd=START_DIR)
    main = alice.main_window()  # start-up has loaded CTL3D32 and the speech engine

    # A voice call opens the low-rate codec as it is answered.
    peer = VoicePeer(net, chat_with(net, alice, lambda h: h.answer_chat_request()))
    try:
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x11223344, 3))
        dialog = alice.find_window("#32770", "Voice Request", timeout=20)
        assert dialog, "no Voice Request dialog"
        alice.click(dialog, VOICE_YES)
        alice.command(dialog, OK)
        # The answer: a voice PORT, or a NACK when no codec could be had.
        peer.chat.wait_for(lambda r: any(x.word in ("PORT", "NACK") for x in r.records[seen:]), 20)
    finally:
        peer.close()
    # Each library was looked for by then: it loads when looked for.
    assert ran(*folders) == []

    # View Log starts the system's Notepad on the log (found by its full
    # path); the user's guide starts the system's Write.
    alice.command(main.hwnd, VIEW_LOG)
    assert alice.find_window("Notepad", timeout=20), "View Log started no Notepad"
    alice.command(main.hwnd, USERS_GUIDE)
    assert not wait_until(lambda: ran(*folders), 3, stretch=False), ran(*folders)

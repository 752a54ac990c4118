"""Scripted parts of the browser tests: the web cruise's in-band records as
a peer writes and reads them, and the scripted DDE web browser
(ddebrowser.exe) run inside a host's prefix.

Cruise records (after FF 02 on the chat stream):
    WEBN  268 bytes: word, cruise id (network order), URL in a 260-byte
          NUL-terminated field; an empty URL is the cruise request.
    NOWB  8 bytes: word, cruise id.
Replies are the in-band PORT (value 0) and NACK of the chat stream with
the cruise id; reasons 9 (follows or leads another cruise), 10 (browser
not reachable), 11 (declined, refused or not acceptable).
"""

import os
import shutil
import time
from pathlib import Path

from deadline import stretched
from harness import BUILD_DIR, PROGRAM_DIR, HarnessError, wait_until
from peers import Writer, id_at, read_text

WEBN_SIZE = 268
NOWB_SIZE = 8
NACK_OTHER_CRUISE = 9
NACK_NO_BROWSER = 10
NACK_DECLINED = 11

BROWSER_EXE = "ddebrowser.exe"
BROWSER_CLASS = "MirvakTestBrowser"
ADDRESS_EDIT, GO, LINK = 100, 101, 102


def webn_record(cruise_id, url=""):
    return Writer(WEBN_SIZE).word(0, "WEBN").id(4, cruise_id).text(8, 260, url).bytes()


def webn_raw(cruise_id, url_field):
    """A WEBN whose URL field is given byte for byte (hostile peers)."""
    field = bytes(url_field)[:260]
    return Writer(WEBN_SIZE).word(0, "WEBN").id(4, cruise_id).put(8, field).bytes()


def nowb_record(cruise_id):
    return Writer(NOWB_SIZE).word(0, "NOWB").id(4, cruise_id).bytes()


def parse_webn(data):
    """(cruise id, URL) of a received WEBN."""
    if len(data) != WEBN_SIZE or data[0:4] != b"WEBN":
        raise ValueError(f"not a WEBN: {data[:8]!r} ({len(data)} bytes)")
    return id_at(data, 4), read_text(data, 8, 260)


def records_of(peer, word):
    return [r for r in peer.reader.records if r.word == word]


class FakeBrowser:
    """ddebrowser.exe in a host: started by the test, or found running after
    the program started it.  Its log is one line per DDE event,
    "SERVICE EVENT TEXT"."""

    def __init__(self, host, service="NETSCAPE"):
        self.host = host
        self.service = service

    @staticmethod
    def install(host):
        """Copies the scripted browser beside the program."""
        src = BUILD_DIR / BROWSER_EXE
        if not src.is_file():
            raise HarnessError(f"{src} is missing: build the ddebrowser target")
        # Another scripted browser may be running from the file: Wine maps
        # a program's image from its file as it is touched, so the copy
        # takes the name whole instead of being written over it.
        dst = Path(host.cpath(rf"{PROGRAM_DIR}\{BROWSER_EXE}"))
        part = dst.with_name(dst.name + ".new")
        shutil.copy2(src, part)
        os.replace(part, dst)

    @property
    def log_path(self):
        return Path(self.host.cpath(rf"{PROGRAM_DIR}\ddebrowser.log"))

    def start(self, *args):
        self.install(self.host)
        extra = ["--service", self.service, *args]
        self.host.start_windows_program(rf"{PROGRAM_DIR}\{BROWSER_EXE}", *extra, label=f"browser-{self.service}")
        if not self.wait_line("Started", timeout=20):
            raise HarnessError(f"the scripted browser {self.service} did not start: {self.lines()}")
        return self

    def lines(self, event=None):
        """Log lines of this browser as (event, text), optionally one event."""
        try:
            raw = self.log_path.read_bytes().decode("latin-1")
        except FileNotFoundError:
            return []
        out = []
        for line in raw.splitlines():
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[0] == self.service:
                ev, text = parts[1], parts[2] if len(parts) > 2 else ""
                if event is None or ev == event:
                    out.append((ev, text))
        return out

    def texts(self, event):
        return [t for _, t in self.lines(event)]

    def wait_line(self, event, text=None, timeout=15.0):
        """Waits until the log has the event (with exactly that text)."""
        return wait_until(lambda: any(text is None or t == text for t in self.texts(event)), timeout)

    def wait_count(self, event, count, timeout=15.0):
        return wait_until(lambda: len(self.texts(event)) >= count, timeout)

    def window(self, timeout=15.0):
        title = f"Test Browser - {self.service}"
        hwnd = self.host.find_window(BROWSER_CLASS, title, timeout=timeout)
        if not hwnd:
            raise AssertionError(f"no window {title!r}")
        return hwnd

    def navigate(self, url):
        """The user shows a page: the browser echoes it when asked to."""
        hwnd = self.window()
        self.host.set_item_text(hwnd, ADDRESS_EDIT, url)
        self.host.command(hwnd, GO)

    def follow_link(self, link):
        """The user clicks a link of the registered protocol."""
        hwnd = self.window()
        self.host.set_item_text(hwnd, ADDRESS_EDIT, link)
        self.host.command(hwnd, LINK)

    def close(self):
        self.host.probe("close", self.window())
        if not self.wait_line("Exited", timeout=15):
            raise AssertionError(f"the scripted browser did not exit: {self.lines()}")


def open_url_item(url):
    """The WWW_OpenURL item the program sends for a URL."""
    return f'"{url}","",-1,0,"","",""'


def settle(seconds):
    """A pause for things that must NOT happen (a record not sent)."""
    time.sleep(seconds)


def wait_peer(host, peer, predicate, timeout=15.0):
    """peer.wait_for, but with the program's host kept busy between reads:
    under Wine a record the program has sent can wait in its wineserver
    until that server has other work, so each pause runs the probe there."""
    deadline = time.monotonic() + stretched(timeout)
    while True:
        value = predicate(peer.reader)
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out waiting; got {peer.reader.events!r}")
        peer.receive(0.3)
        host.probe_rc("find", BROWSER_CLASS, "--timeout", "0")


def wait_word(host, peer, word, count=1, timeout=15.0):
    """The count-th record of that word from the program (waiting for it)."""
    return wait_peer(host, peer, lambda r: len(records_of(peer, word)) >= count and records_of(peer, word)[count - 1],
                     timeout)


def drain(host, peer, seconds):
    """Reads whatever the program sends for a while (keeping its host busy,
    as wait_peer does), for checks that something is NOT sent."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        peer.receive(0.3)
        host.probe_rc("find", BROWSER_CLASS, "--timeout", "0")

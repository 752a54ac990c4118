"""Machinery of the end-to-end tests: an X server, Wine prefixes, network
namespaces and copies of the program running in them.

Everything here waits with a deadline; nothing talks to an address outside
the test network (192.0.2.0/24 on veth pairs inside our own namespaces, and
loopback).
"""

import contextlib
import ctypes
import fcntl
import functools
import hashlib
import itertools
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

from deadline import stretched

REPO_ROOT = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("MIRVAK_BUILD_DIR") or REPO_ROOT / "build" / "win64").resolve()
WORK_DIR = BUILD_DIR / "e2e"
ARTIFACTS_DIR = Path(
    os.environ.get("MIRVAK_E2E_ARTIFACTS") or BUILD_DIR.parent / "e2e-artifacts").resolve()
PROBE_SOURCE = REPO_ROOT / "tests" / "probe" / "probe.cpp"

WINE64 = "/usr/lib/wine/wine64"
# The probe's first line on stderr, once its command runs.
PROBE_STARTED = "probe: started"
WINESERVER = "/usr/lib/wine/wineserver64"
XVFB = "/usr/bin/Xvfb"
IMPORT = "/usr/bin/import"
MINGW_GXX = "x86_64-w64-mingw32-g++"

COMMAND_PORT = 13223
MAIN_CLASS = "Mirvak"
MAIN_TITLE = "Mirvak [Personal Communicator]"
PROGRAM_DIR = r"C:\mirvak"
SETTINGS_FILE = r"C:\windows\MIRVAK.INI"
# The speech engine says what it was asked to say only into the file its
# FBVSPCH_LOG names; every host's copy names this one.
ENGINE_LOG = rf"{PROGRAM_DIR}\FBVSPCH.LOG"

# Dialog and message numbers the tests use.
IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO = 1, 2, 3, 4, 5, 6, 7
WM_CLOSE = 0x0010
# The Chat Request dialog: its title and its Yes and No radio buttons.
CHAT_REQUEST_TITLE = "Mirvak Chat Request"
CHAT_YES, CHAT_NO = 133, 134
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020
SC_RESTORE = 0xF120

# Bump when the recipe of the template prefix changes, so that an old
# template is rebuilt rather than reused.
TEMPLATE_RECIPE = "3: wineboot -i; X11 Driver Decorated=N Managed=N; Marlett in Fonts"


class HarnessError(RuntimeError):
    """The test machinery itself failed (not the program under test)."""


def wait_until(predicate, timeout, interval=0.1, stretch=True):
    """Calls predicate until it returns something true or the deadline for
    timeout seconds passes (stretched for a loaded machine, see deadline.py,
    unless the wait is a window in which nothing must happen); returns its
    last result."""
    deadline = time.monotonic() + stretched(timeout, stretch)
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(max(0.0, min(interval, deadline - time.monotonic())))


def run(cmd, timeout, env=None, check=True, cwd=None):
    """Runs a command to its end; returns its exit code and output (bytes).
    Output goes through unnamed files, not pipes: Wine's helper
    processes inherit the descriptors and would hold a pipe open for the
    rest of the session."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            proc = subprocess.run(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise HarnessError(f"{cmd!r} did not finish within {timeout} s") from e
        out.seek(0)
        err.seek(0)
        res = Completed(proc.returncode, out.read(), err.read())
    if check and res.returncode != 0:
        raise HarnessError(f"{cmd!r} failed with {res.returncode}: "
                           f"{res.stderr.decode(errors='replace').strip()}")
    return res


@dataclass
class Completed:
    returncode: int
    stdout: bytes
    stderr: bytes


def terminate(proc, timeout=5.0):
    """Ends one process that we started, politely first."""
    if proc.poll() is not None:
        return proc.returncode
    proc.terminate()
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.wait(timeout)


def safe_name(text):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", text).strip("_") or "x"


def remove_tree(path):
    """Removes a file or a tree; what vanishes meanwhile (another test
    process clearing the same leftovers) is no error."""
    path = Path(path)
    if path.is_symlink() or path.is_file():
        path.unlink(missing_ok=True)
    elif path.exists():
        shutil.rmtree(path, onerror=_gone_already)


def _gone_already(func, name, exc_info):
    """Test processes running side by side may each remove the same stale
    tree: what another one removed first is no error."""
    if not issubclass(exc_info[0], FileNotFoundError):
        raise exc_info[1]


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


# --- escaping shared with probe.exe ------------------------------------------

def unescape(text):
    """Inverse of the probe's escaping (\\\\ \\t \\r \\n \\xNN) into bytes."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in "\\trn":
                out += {"\\": b"\\", "t": b"\t", "r": b"\r", "n": b"\n"}[n]
                i += 2
                continue
            if n == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def untext(text):
    return unescape(text).decode("latin-1")


def escape(data):
    """Probe argument escaping, for texts with control bytes."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif b in (0x09, 0x0D, 0x0A):
            out.append({0x09: "\\t", 0x0D: "\\r", 0x0A: "\\n"}[b])
        elif 0x20 <= b <= 0x7E:
            out.append(chr(b))
        else:
            out.append(f"\\x{b:02x}")
    return "".join(out)


# --- X server ------------------------------------------------------------------

class Xvfb:
    """One virtual X server for the whole test run."""

    def __init__(self, number, proc):
        self.number = number
        self.proc = proc

    @property
    def display(self):
        return f":{self.number}"

    @classmethod
    def start(cls, log_dir, geometry="1280x1024x24", timeout=30):
        """Xvfb picks a free display number itself and tells it through a
        pipe: test runs started side by side would otherwise both see the
        same number free and share one screen."""
        log_dir.mkdir(parents=True, exist_ok=True)
        read_end, write_end = os.pipe()
        try:
            with open(log_dir / "xvfb.log", "wb") as log:
                proc = subprocess.Popen(
                    [XVFB, "-displayfd", str(write_end), "-screen", "0", geometry, "-nolisten", "tcp",
                     "-noreset"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            told = b""
            deadline = time.monotonic() + stretched(timeout)
            while not told.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    break
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                told += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if told.strip().isdigit() and proc.poll() is None:
            return cls(int(told), proc)
        terminate(proc)
        raise HarnessError(f"Xvfb did not start (see {log_dir / 'xvfb.log'})")

    def stop(self):
        terminate(self.proc)

    def centre_pointer(self):
        """Puts the pointer back in the middle of the screen, where the
        server put it at its start.  Every test of a run shares the screen,
        and a window that confines the pointer (ClipCursor, while a frame,
        a slider or a graph is dragged) moves it: left where an earlier test
        put it, it may lie over a later test's window, which then sees the
        mouse come and goes on as if the user had moved it there."""
        x11 = _x11()
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise HarnessError(f"cannot open the X display {self.display}")
        try:
            screen = x11.XDefaultScreen(display)
            root = x11.XRootWindow(display, screen)
            x11.XWarpPointer(display, 0, root, 0, 0, 0, 0, x11.XDisplayWidth(display, screen) // 2,
                             x11.XDisplayHeight(display, screen) // 2)
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)

    def screenshot(self, path, timeout=30):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        run([IMPORT, "-display", self.display, "-window", "root", str(path)], timeout)
        return path


@functools.lru_cache(maxsize=None)
def _x11():
    """The X client library, its few calls here typed."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XRootWindow.restype = ctypes.c_ulong
    x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


# --- Wine ---------------------------------------------------------------------

def wine_env(prefix, display):
    # Not Wine's menu builder, which each new session starts to write the
    # desktop's menu entries: a fifth of the processor time of a copy's
    # start, for files nothing here reads.
    env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d", DISPLAY=display)
    return env


def netns_cmd(ns, cmd):
    return (["ip", "netns", "exec", ns] if ns else []) + list(cmd)


def start_wineserver(env, ns=None):
    """A persistent server, inside the namespace whose sockets the prefix's
    programs must use (Wine creates sockets in the server). It forks into the
    background once its socket listens, so returning means ready."""
    Path(env["WINEPREFIX"]).mkdir(parents=True, exist_ok=True)
    res = subprocess.run(netns_cmd(ns, [WINESERVER, "-p"]), env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    if res.returncode != 0:
        raise HarnessError(f"wineserver -p failed with {res.returncode} for {env['WINEPREFIX']}")


def stop_wineserver(env, timeout=30):
    """Kills the prefix's server and its processes and waits for the end, so
    that the registry is written and the prefix can be copied or removed."""
    run([WINESERVER, "-k"], timeout, env=env, check=False)
    run([WINESERVER, "-w"], timeout, env=env, check=False)


def wine_version():
    return run([WINE64, "--version"], 30).stdout.decode().strip()


# Wine draws the caption buttons with the Marlett font's glyphs.  This
# Wine does not load the fonts of its own data directory, so without a copy
# in the prefix the buttons show the letters "0 1 r".
WINE_CAPTION_FONT = Path("/usr/share/wine/fonts/marlett.ttf")


def install_caption_font(prefix):
    fonts = Path(prefix) / "drive_c" / "windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(WINE_CAPTION_FONT, fonts / WINE_CAPTION_FONT.name)


def template_place(want):
    """Where the template for this recipe and Wine version lives: in the
    machine's cache when MIRVAK_CACHE names one (scripts/test does), for
    every clone and build tree to share, one for each recipe and version;
    else in this build tree."""
    cache = os.environ.get("MIRVAK_CACHE")
    if cache:
        key = hashlib.sha256(want.encode()).hexdigest()[:16]
        return Path(cache) / "wine" / f"template-{key}"
    return WORK_DIR / "template-prefix"


def ensure_template(display, timeout=300):
    """Returns the template prefix, making it when it is missing or was made
    by another recipe or Wine version. The stamp is written last, so an
    interrupted build is never reused."""
    want = f"{TEMPLATE_RECIPE}\n{wine_version()}\n"
    template = template_place(want)
    template.parent.mkdir(parents=True, exist_ok=True)
    stamp = template / ".e2e-template"
    with open(template.with_name(template.name + ".lock"), "w") as lock:
        got = wait_until(lambda: _try_lock(lock), timeout, interval=0.5)
        if not got:
            raise HarnessError("another test run holds the template lock too long")
        if stamp.is_file() and stamp.read_text() == want:
            return template
        fresh = template.with_name(template.name + ".new")
        remove_tree(fresh)
        fresh.mkdir()
        env = wine_env(fresh, display)
        try:
            start_wineserver(env)
            run([WINE64, "wineboot", "-i"], 240, env=env)
            # Without a window manager only Wine itself can draw frames and
            # captions, which makes screenshots readable; and windows must
            # not wait for one: a window that Wine leaves to a manager waits
            # up to two seconds, each time it is hidden, for a manager to
            # take it off the screen.
            for value in ("Decorated", "Managed"):
                run([WINE64, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", value,
                     "/d", "N", "/f"], 60, env=env)
            install_caption_font(fresh)
        finally:
            stop_wineserver(env)
        for name in ("system.reg", "user.reg", "drive_c"):
            if not (fresh / name).exists():
                raise HarnessError(f"wineboot left no {name} in {fresh}")
        (fresh / stamp.name).write_text(want)
        remove_tree(template)
        fresh.rename(template)
        return template


# Wine's own DLLs and tables, which wineboot wrote into the template and
# nothing writes afterwards: nearly all of a prefix's 700 MB.
PREFIX_SHARED = ("drive_c/windows/system32", "drive_c/windows/winsxs")


def copy_prefix(template, dest):
    """A prefix of its own from the template: the files under PREFIX_SHARED
    are hard links to the template's (copies where the two lie on different
    file systems), the rest is copied, since programs change it (registry,
    the Windows directory, settings files)."""
    template, dest = Path(template), Path(dest)

    def link(src, dst):
        try:
            os.link(src, dst)
        except OSError:
            shutil.copy2(src, dst)

    def not_shared(d, names):
        rel = Path(d).relative_to(template)
        return [n for n in names if (rel / n).as_posix() in PREFIX_SHARED]

    shutil.copytree(template, dest, symlinks=True, ignore=not_shared)
    for rel in PREFIX_SHARED:
        if (template / rel).is_dir():
            shutil.copytree(template / rel, dest / rel, symlinks=True, copy_function=link)


def _try_lock(f):
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False


def probe_exe():
    """probe.exe from the build, or compiled here when the build has none or
    an older one (the probe is one file with no dependencies)."""
    built = BUILD_DIR / "probe.exe"
    src_time = PROBE_SOURCE.stat().st_mtime
    if built.is_file() and built.stat().st_mtime >= src_time:
        return built
    local = WORK_DIR / "probe.exe"
    if local.is_file() and local.stat().st_mtime >= src_time:
        return local
    WORK_DIR.mkdir(parents=True, exist_ok=True)
    tmp = WORK_DIR / f"probe.{os.getpid()}.exe"
    run([MINGW_GXX, "-static", "-O1", "-std=c++17", "-o", str(tmp), str(PROBE_SOURCE),
         "-luser32", "-lgdi32"], 180)
    tmp.replace(local)
    return local


# --- network namespaces ---------------------------------------------------------

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)
_serial = itertools.count(1)
NS_PREFIX = "mvk"
NETNS_ETC = Path("/etc/netns")


def _setns(fd):
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"setns: {os.strerror(err)}")


@contextlib.contextmanager
def in_netns(ns):
    """Runs the body with the current thread in network namespace ns (None:
    stay). Sockets made inside keep that namespace after we leave."""
    if ns is None:
        yield
        return
    ns = getattr(ns, "ns", ns)
    target = os.open(f"/run/netns/{ns}", os.O_RDONLY | os.O_CLOEXEC)
    try:
        home = os.open("/proc/thread-self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
        try:
            _setns(target)
            try:
                yield
            finally:
                # Failing to come back would leave the test process half in
                # another network: let that error escape.
                _setns(home)
        finally:
            os.close(home)
    finally:
        os.close(target)


def make_socket(ns, kind=socket.SOCK_STREAM):
    with in_netns(ns):
        return socket.socket(socket.AF_INET, kind)


def connect(ns, addr, port, timeout=5.0, source=None):
    """A TCP connection made from inside namespace ns (a name or NetHost),
    from the given source address of that namespace when one is named."""
    s = make_socket(ns)
    try:
        s.settimeout(timeout)
        if source:
            s.bind((source, 0))
        s.connect((addr, port))
    except BaseException:
        s.close()
        raise
    return s


def listen(ns, addr, port, backlog=5, reuse=True):
    """A listening TCP socket inside namespace ns. reuse=False makes the bind
    itself a check that nobody holds the port."""
    s = make_socket(ns)
    try:
        if reuse:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((addr, port))
        s.listen(backlog)
    except BaseException:
        s.close()
        raise
    return s


def udp_socket(ns, addr="0.0.0.0", port=0):
    s = make_socket(ns, socket.SOCK_DGRAM)
    try:
        s.bind((addr, port))
    except BaseException:
        s.close()
        raise
    return s


def accept(listener, timeout, stretch=True):
    """The next connection on listener, or None when none comes in time."""
    listener.settimeout(stretched(timeout, stretch))
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        return None
    conn.settimeout(None)
    return conn


def listening_ports(ns):
    """TCP ports in LISTEN state in namespace ns, read from /proc rather than
    by connecting, so that the program sees nothing of the check."""
    ports = set()
    with in_netns(ns):
        with open("/proc/thread-self/net/tcp") as f:
            lines = f.readlines()[1:]
    for line in lines:
        fields = line.split()
        if len(fields) > 3 and fields[3] == "0A":
            ports.add(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


def ns_pids(ns):
    res = run(["ip", "netns", "pids", ns], 10, check=False)
    return [int(p) for p in res.stdout.split()]


def delete_namespace(ns):
    """Ends what still runs in one of our namespaces, then removes it."""
    for pid in ns_pids(ns):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    wait_until(lambda: not ns_pids(ns), 5)
    run(["ip", "netns", "del", ns], 10, check=False)
    remove_tree(NETNS_ETC / ns)


def remove_stale_namespaces():
    """Namespaces left by earlier runs whose process is gone (killed hard)."""
    res = run(["ip", "netns", "list"], 10, check=False)
    for line in res.stdout.decode().splitlines():
        name = line.split()[0] if line.split() else ""
        m = re.fullmatch(NS_PREFIX + r"(\d+)[a-z]\d+", name)
        if m and not pid_alive(int(m.group(1))):
            delete_namespace(name)


@dataclass
class NetHost:
    name: str
    ns: str
    addr: str  # where the others reach it: behind a router, the router's
    router: "NatRouter" = None


class NatRouter:
    """A router that translates addresses, as a home router does: it holds
    a public address on the segment, hides the private network behind it
    (connections from inside leave from `outside`) and forwards the command
    port (TCP and UDP) to the one host inside.  Its forwarding can hold
    packets of chosen kinds (iptables rules in its FORWARD chain, each named
    by a comment) so that a test can make things happen in a set order."""

    __test__ = False

    def __init__(self, ns, public, outside, inside):
        self.ns = ns
        self.public = public
        self.outside = outside
        self.inside = inside

    def iptables(self, *args):
        return run(netns_cmd(self.ns, ["iptables", "-w", "5", *args]), 20).stdout.decode()

    def _rule(self, name, match, target):
        return ["FORWARD", "-i", "eth0", "-o", "lan0", *match, "-m", "comment", "--comment", name, *target]

    def count(self, name, *match):
        """A rule that only counts what comes in from the segment and matches;
        rules added later (holds) come behind it and do not hide packets
        from it."""
        self.iptables("-A", *self._rule(name, match, []))

    def hold(self, name, *match):
        """Drops what comes in from the segment and matches, until released:
        TCP sends it again once let through."""
        self.iptables("-A", *self._rule(name, match, ["-j", "DROP"]))

    def release(self, name, *match):
        self.iptables("-D", *self._rule(name, match, ["-j", "DROP"]))

    def packets(self, name):
        """Packets that the rule of that name has seen (all rules of the name)."""
        out = self.iptables("-L", "FORWARD", "-v", "-x", "-n")
        return sum(int(line.split()[0]) for line in out.splitlines()
                   if f"/* {name} */" in line and line.split()[0].isdigit())


class TestNetwork:
    """Hosts on one Ethernet segment: each host is a network namespace with
    eth0 on a veth pair whose other end sits on a bridge in a switch
    namespace of its own. 192.0.2.2 is the tester, whose sockets the tests
    make; hosts get 192.0.2.11 and up."""

    __test__ = False  # not a test class, despite the name
    SUBNET = "192.0.2"
    TESTER_ADDR = "192.0.2.2"
    FIRST_HOST = 11

    def __init__(self):
        self.tag = f"{NS_PREFIX}{os.getpid()}"
        self.hosts = {}
        self._namespaces = []
        self._next_host = self.FIRST_HOST
        self._ports = itertools.count(1)
        self._tester_extra = set()
        try:
            self.switch = self._new_ns("s")
            self._ip(self.switch, "link", "add", "br0", "type", "bridge")
            self._ip(self.switch, "link", "set", "br0", "up")
            self.tester = self.add_host("tester", self.TESTER_ADDR)
        except BaseException:
            self.close()
            raise

    def _ip(self, ns, *args):
        run(["ip", "-n", ns, *args], 10)

    def _new_ns(self, kind):
        ns = f"{self.tag}{kind}{next(_serial)}"
        run(["ip", "netns", "add", ns], 10)
        self._namespaces.append(ns)
        # Keep the segment quiet: no IPv6 autoconfiguration chatter.
        with in_netns(ns):
            for conf in ("all", "default"):
                with open(f"/proc/sys/net/ipv6/conf/{conf}/disable_ipv6", "w") as f:
                    f.write("1")
        self._ip(ns, "link", "set", "lo", "up")
        return ns

    def add_host(self, name, addr=None):
        if name in self.hosts:
            raise HarnessError(f"host {name} exists already")
        if addr is None:
            addr = f"{self.SUBNET}.{self._next_host}"
            self._next_host += 1
        ns = self._new_ns("h")
        port = f"p{next(self._ports)}"
        self._ip(self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0",
                 "netns", ns)
        self._ip(self.switch, "link", "set", port, "master", "br0", "up")
        self._ip(ns, "addr", "add", f"{addr}/24", "dev", "eth0")
        self._ip(ns, "link", "set", "eth0", "up")
        host = NetHost(name, ns, addr)
        self.hosts[name] = host
        self._write_resolver_files()
        return host

    def add_nat_host(self, name, public, lan, outside=None):
        """A host on a private network of its own (lan: "A.B.C.D", the first
        address of a /26; the router takes D+1 and the host D+2) behind a
        NatRouter that holds `public` on the segment, in a /24 of its own
        beside the test subnet, and lets connections from inside leave from
        `outside` (another address of the router; default: public).  The
        tester gets an address in that /24, so that scripted peers reach
        it.  The host's addr is the public one: that is how others call it."""
        if name in self.hosts:
            raise HarnessError(f"host {name} exists already")
        outside = outside or public
        net24 = public.rsplit(".", 1)[0]
        base = lan.rsplit(".", 1)
        gateway, inside = f"{base[0]}.{int(base[1]) + 1}", f"{base[0]}.{int(base[1]) + 2}"
        router_ns = self._new_ns("r")
        port = f"p{next(self._ports)}"
        self._ip(self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", router_ns)
        self._ip(self.switch, "link", "set", port, "master", "br0", "up")
        for a in dict.fromkeys([public, outside]):
            self._ip(router_ns, "addr", "add", f"{a}/24", "dev", "eth0")
        self._ip(router_ns, "link", "set", "eth0", "up")
        ns = self._new_ns("h")
        self._ip(router_ns, "link", "add", "lan0", "type", "veth", "peer", "name", "eth0", "netns", ns)
        self._ip(router_ns, "addr", "add", f"{gateway}/26", "dev", "lan0")
        self._ip(router_ns, "link", "set", "lan0", "up")
        self._ip(ns, "addr", "add", f"{inside}/26", "dev", "eth0")
        self._ip(ns, "link", "set", "eth0", "up")
        self._ip(ns, "route", "add", "default", "via", gateway)
        with in_netns(router_ns):
            with open("/proc/sys/net/ipv4/ip_forward", "w") as f:
                f.write("1")
        router = NatRouter(router_ns, public, outside, inside)
        for proto in ("tcp", "udp"):
            router.iptables("-t", "nat", "-A", "PREROUTING", "-i", "eth0", "-d", public, "-p", proto,
                            "--dport", str(COMMAND_PORT), "-j", "DNAT", "--to-destination", inside)
        router.iptables("-t", "nat", "-A", "POSTROUTING", "-o", "eth0", "-s", f"{lan}/26", "-j", "SNAT",
                        "--to-source", outside)
        tester_addr = f"{net24}.250"
        if tester_addr not in self._tester_extra:
            self._ip(self.tester.ns, "addr", "add", f"{tester_addr}/24", "dev", "eth0")
            self._tester_extra.add(tester_addr)
        host = NetHost(name, ns, public, router)
        self.hosts[name] = host
        self._write_resolver_files()
        return host

    def add_addresses(self, host, count):
        """count more addresses of the segment on host's eth0, so that one
        namespace can stand for many computers; returns them."""
        addrs = []
        for _ in range(count):
            addrs.append(f"{self.SUBNET}.{self._next_host}")
            self._next_host += 1
        if self._next_host > 255:
            raise HarnessError("the test segment has no more addresses")
        fd, name = tempfile.mkstemp(prefix="mvk-addrs-")
        os.close(fd)
        batch = Path(name)
        try:
            batch.write_text("".join(f"addr add {a}/24 dev eth0\n" for a in addrs))
            run(["ip", "-n", host.ns, "-batch", str(batch)], 30)
        finally:
            batch.unlink()
        return addrs

    def _write_resolver_files(self):
        """Host names of the test network for every host, and a resolver that
        asks nobody outside (ip netns exec mounts these over /etc)."""
        names = "".join(f"{h.addr}\t{h.name}\n" for h in self.hosts.values())
        for h in self.hosts.values():
            d = NETNS_ETC / h.ns
            d.mkdir(parents=True, exist_ok=True)
            # Written in place: a running process sees the file it mounted.
            with open(d / "hosts", "w") as f:
                f.write(f"127.0.0.1\tlocalhost\n{names}")
            with open(d / "resolv.conf", "w") as f:
                f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")

    def connect(self, frm, addr, port, timeout=5.0, source=None):
        return connect(frm, addr, port, timeout, source)

    def listen(self, on, addr, port, backlog=5, reuse=True):
        return listen(on, addr, port, backlog, reuse)

    def close(self):
        for ns in reversed(self._namespaces):
            delete_namespace(ns)
        self._namespaces.clear()
        with contextlib.suppress(OSError):
            NETNS_ETC.rmdir()  # only when empty: other users may keep files there


# --- windows as the probe reports them -------------------------------------------

@dataclass
class Window:
    hwnd: str
    parent: str
    depth: int
    cls: str
    text: str
    id: int
    rect: tuple
    client_rect: tuple
    visible: bool
    enabled: bool
    owner: str = "0x00000000"
    minimized: bool = False

    @property
    def top_level(self):
        return self.depth == 0


def parse_windows(out):
    wins = []
    for line in out.splitlines():
        f = line.split("\t")
        if len(f) < 11:
            continue
        wins.append(Window(
            hwnd=f[0], parent=f[1], depth=int(f[2]), cls=untext(f[3]), text=untext(f[4]),
            id=int(f[5]), rect=tuple(int(v) for v in f[6].split()),
            client_rect=tuple(int(v) for v in f[7].split()), visible=f[8] == "1",
            enabled=f[9] == "1", owner=f[10] if len(f) > 10 and f[10].startswith("0x") else
            "0x00000000", minimized=len(f) > 11 and f[11] == "1"))
    return wins


@dataclass
class MessageBox:
    hwnd: str
    caption: str
    text: str
    buttons: dict  # id -> text
    pressed: int = None


def parse_msgbox(out):
    box = MessageBox(hwnd="", caption="", text="", buttons={})
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] == "hwnd":
            box.hwnd = f[1]
        elif f[0] == "caption":
            box.caption = untext(f[1])
        elif f[0] == "text":
            box.text = untext(f[1])
        elif f[0] == "button" and len(f) >= 3:
            box.buttons[int(f[1])] = untext(f[2])
        elif f[0] == "pressed":
            box.pressed = int(f[1])
    return box


@dataclass
class Foreground:
    hwnd: str
    cls: str
    title: str
    root_owner: str
    root_owner_cls: str


# --- the program in a host ---------------------------------------------------------

class WineProcess:
    """One Windows process of a host, started through `ip netns exec`, which
    execs wine64 under the same PID: its exit code is the program's."""

    def __init__(self, popen, args, stdout_path, stderr_path):
        self.popen = popen
        self.args = args
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    @property
    def pid(self):
        return self.popen.pid

    @property
    def running(self):
        return self.popen.poll() is None

    @property
    def returncode(self):
        return self.popen.poll()

    def wait(self, timeout):
        """The exit code, or None when still running after timeout seconds."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.running:
            self.popen.kill()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.popen.wait(10)

    def lost_at_start(self):
        """Whether the process ended as a Wine process lost before its
        program ran does: with code 1 and nothing said on either output."""
        return self.returncode == 1 and all(Path(p).stat().st_size == 0
                                            for p in (self.stdout_path, self.stderr_path))

    def output(self):
        def tail(p):
            try:
                return Path(p).read_bytes()[-4000:].decode(errors="replace")
            except OSError:
                return ""
        return f"stdout: {tail(self.stdout_path)}\nstderr: {tail(self.stderr_path)}"


class ProbeServerGone(Exception):
    pass


class ProbeServer:
    """A probe.exe running "serve": a command a line, each argument an x and
    its bytes in hex; after its output, "\\x01done RC" on stdout and
    "\\x01done" on stderr (whose lines end in CR LF).  Wine's helper
    processes may inherit its pipes, so its end shows in its exit, not in
    the end of its output."""

    def __init__(self, proc, env):
        self.proc = proc
        self.env = env
        self.start_time = 0.0
        self._bufs = {proc.stdout.fileno(): b"", proc.stderr.fileno(): b""}

    def wait_started(self, deadline):
        self._until(self.proc.stderr.fileno(), re.compile(PROBE_STARTED.encode() + rb"\r?\n"), deadline)

    def run(self, args, limit):
        deadline = time.monotonic() + limit
        try:
            self.proc.stdin.write(" ".join("x" + a.encode().hex() for a in args).encode() + b"\n")
            self.proc.stdin.flush()
        except OSError:
            raise ProbeServerGone() from None
        out, done = self._until(self.proc.stdout.fileno(), re.compile(rb"\x01done (-?\d+)\n"), deadline)
        err, _ = self._until(self.proc.stderr.fileno(), re.compile(rb"\x01done\r?\n"), deadline)
        return (int(done.group(1)), out.decode("latin-1").replace("\r\n", "\n"),
                err.decode("latin-1", errors="replace"))

    def _until(self, fd, marker, deadline):
        """(what was read before the marker, which starts a line, and the
        marker's match); what follows it stays for the next command."""
        while True:
            buf = self._bufs[fd]
            m = next((m for m in marker.finditer(buf) if m.start() == 0 or buf[m.start() - 1] == 0x0A), None)
            if m:
                self._bufs[fd] = buf[m.end():]
                return buf[:m.start()], m
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError()
            ready, _, _ = select.select([fd], [], [], min(left, 0.5))
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise ProbeServerGone()
                self._bufs[fd] += chunk
            elif self.proc.poll() is not None:
                raise ProbeServerGone()

    def stop(self):
        with contextlib.suppress(OSError):
            self.proc.kill()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.proc.wait(5)
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            with contextlib.suppress(OSError):
                f.close()


class Host:
    """One computer of the test network with the program installed: a
    namespace, a Wine prefix copied from the template with C:\\mirvak holding
    the program and the probe, and that prefix's wineserver running inside
    the namespace."""

    def __init__(self, net_host, root, template, display, exe, probe):
        self.net_host = net_host
        self.name = net_host.name
        self.ns = net_host.ns
        self.addr = net_host.addr
        self.root = Path(root)
        self.prefix = self.root / "prefix"
        self.log_dir = self.root / "logs"
        self.display = display
        self.env = wine_env(self.prefix, display)
        self.env["FBVSPCH_LOG"] = ENGINE_LOG
        self.exe = Path(exe)
        self.probe_path = Path(probe)
        self.template = Path(template)
        self.processes = []
        self.program = None  # the first copy of the program started here
        self._server_up = False
        self._probe_server = None
        self._probe_lock = threading.Lock()
        self._counter = itertools.count(1)

    # set-up and teardown

    def create(self):
        remove_tree(self.root)
        self.log_dir.mkdir(parents=True)
        copy_prefix(self.template, self.prefix)
        progdir = self.cpath(PROGRAM_DIR)
        progdir.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.exe, progdir / "MIRVAK32.exe")
        shutil.copy2(self.probe_path, progdir / "probe.exe")
        # The stand-in engines the program loads by name live beside it.
        for dll in Path(self.exe).parent.glob("*.dll"):
            shutil.copy2(dll, progdir / dll.name)
        start_wineserver(self.env, self.ns)
        self._server_up = True
        return self

    def shutdown(self):
        """Stops every process of the prefix and its server."""
        self._stop_probe_server()
        for p in self.processes:
            if p.running:
                p.kill()
        if self._server_up:
            stop_wineserver(self.env)
            self._server_up = False
        for p in self.processes:
            p.kill()

    def remove(self):
        remove_tree(self.root)

    # files

    def cpath(self, winpath):
        r"""The Unix path of a C:\ path inside this host's prefix."""
        p = winpath.replace("\\", "/")
        if not re.match(r"(?i)^c:/", p):
            raise ValueError(f"not a C: path: {winpath}")
        return self.prefix / "drive_c" / p[3:]

    @property
    def settings_path(self):
        return self.cpath(SETTINGS_FILE)

    def write_settings(self, sections, path=SETTINGS_FILE):
        """Writes an INI file (CR LF lines, as Windows keeps them) from
        {section: {key: value}} or from raw text."""
        if isinstance(sections, str):
            text = sections
        else:
            text = "".join(
                f"[{sec}]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()) + "\n"
                for sec, keys in sections.items())
        target = self.cpath(path)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("latin-1"))

    def settings_text(self, path=SETTINGS_FILE):
        """The file's text as it stands between two writes (None when it
        does not exist): the system's profile functions rewrite the whole
        file in place at every key, so a read may catch one half written;
        it is read again until two reads agree."""
        target = self.cpath(path)

        def read():
            try:
                return target.read_bytes().decode("latin-1")
            except FileNotFoundError:
                return None
        text = read()
        deadline = time.monotonic() + stretched(2)
        while time.monotonic() < deadline:
            time.sleep(0.02)
            again = read()
            if again == text:
                break
            text = again
        return text

    def read_settings(self, path=SETTINGS_FILE):
        """{section: {key: value}} of an INI file; sections and keys keep
        their case; {} when the file does not exist."""
        text = self.settings_text(path)
        if text is None:
            return {}
        result, current = {}, None
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = result.setdefault(line[1:-1], {})
            elif current is not None and "=" in line:
                k, v = line.split("=", 1)
                current[k.strip()] = v.strip()
        return result

    # processes

    def start(self, *args, wait_listening=True, timeout=30.0, cwd=PROGRAM_DIR):
        """Starts a copy of the program with the given command-line words,
        from the Windows directory cwd.  With wait_listening, returns once
        the command port listens.  A copy whose Wine process was lost under
        a heavy load before the program ran is started again: it ends with
        Wine's code 1 and says nothing, which the program never does (it
        ends with 0, or with an exception's code when it fails)."""
        for _ in range(3):
            proc = self.start_windows_program(rf"{PROGRAM_DIR}\MIRVAK32.exe", *args,
                                              label="mirvak", cwd=cwd)
            if not wait_listening:
                break
            wait_until(lambda: self.is_listening() or not proc.running, timeout, interval=0.1)
            if not proc.lost_at_start():
                break
        if self.program is None:
            self.program = proc
        if wait_listening and not self.is_listening():
            self._not_listening(COMMAND_PORT, proc, timeout)
        return proc

    def start_windows_program(self, winpath, *args, label=None, cwd=PROGRAM_DIR):
        n = next(self._counter)
        label = safe_name(label or Path(winpath.replace("\\", "/")).stem)
        out = self.log_dir / f"{n:02d}-{label}.out"
        err = self.log_dir / f"{n:02d}-{label}.err"
        with open(out, "wb") as fo, open(err, "wb") as fe:
            popen = subprocess.Popen(netns_cmd(self.ns, [WINE64, winpath, *args]), env=self.env,
                                     cwd=self.cpath(cwd), stdin=subprocess.DEVNULL,
                                     stdout=fo, stderr=fe)
        proc = WineProcess(popen, list(args), out, err)
        self.processes.append(proc)
        return proc

    def is_listening(self, port=COMMAND_PORT):
        return port in listening_ports(self.ns)

    def wait_listening(self, port=COMMAND_PORT, proc=None, timeout=30.0):
        proc = proc or self.program
        ok = wait_until(lambda: self.is_listening(port) or (proc and not proc.running), timeout,
                        interval=0.1)
        if not (ok and self.is_listening(port)):
            self._not_listening(port, proc, timeout)

    def _not_listening(self, port, proc, timeout):
        """Fails with what became of the copy that did not listen."""
        why = (f"exited with {proc.returncode}" if proc and not proc.running
               else f"did not listen on {port} within {stretched(timeout)} s")
        box = self.msgbox(timeout=0)
        shown = f"; message box {box.caption!r}: {box.text!r}" if box else ""
        raise AssertionError(f"program on {self.name} {why}{shown}\n"
                             f"{proc.output() if proc else ''}")

    def stop(self, proc=None, timeout=15.0):
        """WM_CLOSE to the main window, then a kill when the program has not
        ended in time; returns the exit code (negative when killed)."""
        proc = proc or self.program
        if proc is None:
            return None
        if proc.running:
            self.probe_rc("close", f"class:{MAIN_CLASS}")
            if proc.wait(stretched(timeout)) is None:
                proc.kill()
        return proc.returncode

    # the probe

    def probe_rc(self, *args, timeout=30.0):
        """Runs a probe command in this host; returns (exit code, stdout,
        stderr).  Commands go to one probe process that serves them all
        (starting a Wine process for each cost the suite more processor
        time than anything else); a command that cannot go there (another
        thread is using it, arguments beyond ASCII, a server that died) runs
        in a probe of its own.  A probe whose Wine process was lost under a
        heavy load before its command ran did nothing: it is run again."""
        args = [str(a) for a in args]
        if args and args[0] != "hold" and all(a.isascii() and a.isprintable() for a in args) \
                and self._probe_lock.acquire(blocking=False):
            try:
                served = self._served_probe(args, timeout)
            finally:
                self._probe_lock.release()
            if served is not None:
                return served
        cmd = netns_cmd(self.ns, [WINE64, rf"{PROGRAM_DIR}\probe.exe", *args])
        for _ in range(3):
            res = run(cmd, stretched(timeout), env=self.env, check=False, cwd=self.cpath(PROGRAM_DIR))
            err = res.stderr.decode("latin-1", errors="replace")
            started = PROBE_STARTED in err
            if res.returncode == 0 or started:
                break
        return (res.returncode, res.stdout.decode("latin-1").replace("\r\n", "\n"),
                re.sub(PROBE_STARTED + r"\r?\n?", "", err, count=1))

    def _served_probe(self, args, timeout):
        """(exit code, stdout, stderr) of a command run by the host's probe
        server, started when there is none (or when the environment it was
        started with changed); None when the server died before answering."""
        server = self._probe_server
        if server and (server.proc.poll() is not None or server.env != self.env):
            self._stop_probe_server()
            server = None
        limit = stretched(timeout)
        if not server:
            started = time.monotonic()
            proc = subprocess.Popen(netns_cmd(self.ns, [WINE64, rf"{PROGRAM_DIR}\probe.exe", "serve"]),
                                    env=self.env, cwd=self.cpath(PROGRAM_DIR), stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            server = self._probe_server = ProbeServer(proc, dict(self.env))
            try:
                server.wait_started(started + limit)
            except (ProbeServerGone, TimeoutError):
                self._stop_probe_server()
                return None
            server.start_time = max(time.monotonic() - started, 0.2)
        else:
            # A probe of its own started a Wine process before each command,
            # and the tests are written for the time that gave the program:
            # a window found as it appears is whole by the next look, a
            # posted press is taken before the next command looks.  Each
            # command still waits as long (the server's own start, timed on
            # this machine as it is loaded now), which costs no processor
            # time.
            time.sleep(server.start_time)
        try:
            return server.run(args, limit)
        except ProbeServerGone:
            self._stop_probe_server()
            return None
        except TimeoutError:
            self._stop_probe_server()
            raise HarnessError(f"probe {' '.join(args)!r} did not finish within {limit} s") from None

    def _stop_probe_server(self):
        server, self._probe_server = self._probe_server, None
        if server:
            server.stop()

    def probe(self, *args, timeout=30.0):
        """Runs probe.exe and returns its stdout; raises unless it exits 0."""
        rc, out, err = self.probe_rc(*args, timeout=timeout)
        if rc != 0:
            raise HarnessError(f"probe {' '.join(map(str, args))} exited {rc}: {err.strip()}")
        return out

    def windows(self, all=False):
        return parse_windows(self.probe("list", *(["--all"] if all else [])))

    def top_windows(self, all=False):
        return [w for w in self.windows(all) if w.top_level]

    def window(self, hwnd):
        return next((w for w in self.windows(all=True) if w.hwnd == hwnd), None)

    def find_window(self, cls, title=None, timeout=0.0, stretch=True):
        """The hwnd of a top-level window of that class (and title), or None.
        With stretch=False, timeout is a window in which none must appear."""
        timeout = stretched(timeout, stretch)
        args = ["find", cls] + ([title] if title is not None else [])
        rc, out, _ = self.probe_rc(*args, "--timeout", timeout, timeout=timeout + 30)
        return out.strip() if rc == 0 else None

    def answer_chat_request(self, yes=True, timeout=30.0):
        """Answers the Chat Request dialog once it shows (Yes or No, then
        OK); returns the dialog's hwnd."""
        dialog = self.find_window("#32770", CHAT_REQUEST_TITLE, timeout=timeout)
        assert dialog, "no Chat Request dialog"
        self.click(dialog, CHAT_YES if yes else CHAT_NO)
        self.command(dialog, IDOK)
        return dialog

    def main_window(self, timeout=10.0):
        hwnd = self.find_window(MAIN_CLASS, timeout=timeout)
        if not hwnd:
            raise AssertionError(f"no {MAIN_CLASS} window on {self.name} within {stretched(timeout)} s")
        return self.window(hwnd)

    def children(self, hwnd, all=True):
        """Descendants of hwnd, in the probe's order."""
        wins = self.windows(all)
        inside, out = {hwnd}, []
        for w in wins:
            if w.parent in inside and not w.top_level:
                inside.add(w.hwnd)
                out.append(w)
        return out

    def text(self, hwnd):
        return untext(self.probe("text", hwnd).rstrip("\n"))

    def dlg_text(self, hwnd, control_id):
        return untext(self.probe("dlgtext", hwnd, control_id).rstrip("\n"))

    def msgbox(self, timeout=5.0, press=None, press_text=None, stretch=True):
        """The message box showing now (waiting up to timeout), pressing a
        button when asked; None when there is none.  With stretch=False,
        timeout is a window in which none must appear."""
        timeout = stretched(timeout, stretch)
        args = ["msgbox", "--timeout", timeout]
        if press is not None:
            args += ["--press", press]
        if press_text is not None:
            args += ["--press-text", press_text]
        rc, out, err = self.probe_rc(*args, timeout=timeout + 30)
        if rc == 2:
            raise HarnessError(f"probe msgbox usage: {err.strip()}")
        if rc != 0 and "hwnd\t" not in out:
            return None
        box = parse_msgbox(out)
        if (press is not None or press_text is not None) and box.pressed is None:
            raise AssertionError(f"could not press {press or press_text!r} in {box}")
        return box

    def foreground(self):
        rc, out, _ = self.probe_rc("foreground")
        if rc != 0:
            return None
        f = (out.rstrip("\n").split("\t") + [""] * 5)[:5]
        return Foreground(f[0], untext(f[1]), untext(f[2]), f[3] or f[0], untext(f[4] or f[1]))

    def click(self, hwnd, control_id):
        return self.probe("click", hwnd, control_id)

    def command(self, hwnd, command_id):
        return self.probe("command", hwnd, command_id)

    def type_chars(self, hwnd, text):
        return self.probe("char", hwnd, escape(text))

    def set_item_text(self, hwnd, control_id, text):
        return self.probe("setitemtext", hwnd, control_id, escape(text))

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.probe("post", hwnd, msg, wparam, lparam)

    def send(self, hwnd, msg, wparam=0, lparam=0):
        return int(self.probe("send", hwnd, msg, wparam, lparam).strip())

    # failures

    def save_artifacts(self, dest):
        """Logs, settings files and the window list, for a failed test."""
        dest = Path(dest)
        dest.mkdir(parents=True, exist_ok=True)
        if self.log_dir.is_dir():
            for f in self.log_dir.iterdir():
                shutil.copy2(f, dest / f.name)
        for winpath in (SETTINGS_FILE, rf"{PROGRAM_DIR}\MIRVAK.LOG"):
            src = self.cpath(winpath)
            if src.is_file():
                shutil.copy2(src, dest / src.name)
        if self._server_up:
            with contextlib.suppress(Exception):
                rc, out, err = self.probe_rc("list", "--all", timeout=20)
                (dest / "windows.txt").write_text(out + err)

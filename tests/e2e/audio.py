"""Sound devices for a host of the end-to-end tests.

A Wine prefix has no sound device unless one is made for it.  enable_audio
gives one host a default ALSA device whose playback side writes every sample
the program plays into a file (unpaced, exact), and whose capture side is a
paced 8000 Hz mono 16-bit source fed from a FIFO through a user-mode
pulseaudio of that host's own.

    host = program("alice", start=False)
    audio = enable_audio(host)          # before host.start()
    host.start()
    audio.feed_capture(tone(440, 2.0))  # heard by the program's microphone
    ...
    pcm = audio.playback()              # what the program played, raw bytes
    audio.close()                       # also done by host.shutdown()

While the program holds the output device open, the driver keeps writing
silence into the playback file between the sounds it is given; to find
what was played after some moment, take audio.playback_length() before it
and audio.wait_voiced(offset, samples, timeout) after: the samples between
the first and the last loud one.  Helpers: tone(), silence(), samples16(),
rms(), voiced(), dominant_frequency() (a Goertzel filter over a few
candidate frequencies) and tone_sdr() (how cleanly a tone came through).

Playback format: whatever the program opened (raw samples, no header).  The
program under test uses 8000 Hz mono; 16-bit little-endian unless its device
probe fell back to 8 bits.  The playback file is truncated at each open of
the output device unless append=True was given; then each open after the
first writes a file of its own beside it (ALSA's file plugin names it
with a suffix .0001, .0002, ...), and audio.playbacks() gives what each
open played, in order.

The capture source takes raw s16le, mono, 8000 Hz.  Bytes fed are consumed
in real time; when nothing is fed the source delivers silence.

Only the process environment of the host (host.env, used by every Windows
process started through the host afterwards) and its Wine registry change:
HOME points at a directory of the host holding .asoundrc, and
HKCU\\Software\\Wine\\Drivers Audio=alsa.
"""

import math
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import harness

PULSEAUDIO = shutil.which("pulseaudio") or "/usr/bin/pulseaudio"
RATE = 8000


def tone(freq, seconds, amplitude=12000, rate=RATE):
    """A sine tone as raw s16le mono bytes."""
    n = int(seconds * rate)
    return b"".join(struct.pack("<h", int(amplitude * math.sin(2 * math.pi * freq * i / rate)))
                    for i in range(n))


def silence(seconds, rate=RATE):
    return b"\0\0" * int(seconds * rate)


def samples16(data):
    """The signed 16-bit samples of raw little-endian bytes."""
    n = len(data) // 2
    return struct.unpack(f"<{n}h", data[:n * 2])


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


def voiced(samples, level=500):
    """The stretch of samples from the first to the last whose magnitude is
    above level ([] when none is): what was played, without the device's
    silence around it."""
    loud = [i for i, s in enumerate(samples) if abs(s) > level]
    return list(samples[loud[0]:loud[-1] + 1]) if loud else []


def tone_sdr(samples, freq, rate=RATE):
    """Signal to distortion of a tone, in dB: the power of the sinusoid of
    that frequency that best fits the samples (any amplitude and phase)
    over the power of everything else (infinite for a perfect fit)."""
    s = [math.sin(2 * math.pi * freq * i / rate) for i in range(len(samples))]
    c = [math.cos(2 * math.pi * freq * i / rate) for i in range(len(samples))]
    ss, cc, sc = sum(v * v for v in s), sum(v * v for v in c), sum(a * b for a, b in zip(s, c))
    ys, yc = sum(a * b for a, b in zip(samples, s)), sum(a * b for a, b in zip(samples, c))
    det = ss * cc - sc * sc
    a, b = (ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det
    fit = [a * u + b * v for u, v in zip(s, c)]
    rest = sum((p - q) ** 2 for p, q in zip(samples, fit))
    return 10 * math.log10(sum(v * v for v in fit) / rest) if rest else math.inf


def dominant_frequency(samples, candidates, rate=RATE):
    """Of the candidate frequencies, the one with the most energy in the
    samples (a Goertzel filter per candidate)."""
    best, best_power = None, -1.0
    for f in candidates:
        k = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + k * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        if power > best_power:
            best, best_power = f, power
    return best


class AudioHost:
    """The sound device of one host; see the module's docstring."""

    def __init__(self, host, root, append):
        self.host = host
        self.root = Path(root)
        self.playback_path = self.root / "playback.raw"
        # A unix socket's path is limited to about 100 characters: the
        # sound server's own files live in a short directory of their own.
        self.runtime = Path(tempfile.mkdtemp(prefix="mvpa-"))
        self.capture_fifo = self.runtime / "capture.fifo"
        self.socket_path = self.runtime / "native"
        self.append = append
        self._pulse = None
        self._fifo = None
        self._feeder = None
        self._lock = threading.Lock()
        self._pending = bytearray()
        self._stop = threading.Event()

    # set-up

    def _write_asoundrc(self):
        truncate = "false" if self.append else "true"
        text = f"""pcm.!default {{
    type asym
    playback.pcm "mirvak_play"
    capture.pcm "mirvak_capture"
}}
pcm.mirvak_play {{
    type file
    slave.pcm "null"
    file "{self.playback_path}"
    format "raw"
    truncate {truncate}
}}
pcm.mirvak_capture {{
    type pulse
    server "unix:{self.socket_path}"
    device "mirvakcap"
}}
ctl.!default {{
    type pulse
    server "unix:{self.socket_path}"
}}
"""
        (self.root / ".asoundrc").write_text(text)

    def _start_pulse(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PULSE", "XDG"))}
        env.update(HOME=str(self.runtime), XDG_RUNTIME_DIR=str(self.runtime))
        env.pop("DISPLAY", None)
        with contextlib_suppress_missing():
            self.capture_fifo.unlink()
        log = open(self.root / "pulseaudio.log", "wb")
        self._pulse = subprocess.Popen(
            [PULSEAUDIO, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "--system=no", "--log-target=stderr",
             "-L", f"module-native-protocol-unix socket={self.socket_path} auth-anonymous=1",
             "-L", "module-null-sink",
             "-L", f"module-pipe-source source_name=mirvakcap file={self.capture_fifo} "
                   f"format=s16le rate={RATE} channels=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        if not harness.wait_until(lambda: self.socket_path.exists() and self.capture_fifo.exists()
                                  or self._pulse.poll() is not None, 15):
            raise harness.HarnessError("pulseaudio did not come up")
        if self._pulse.poll() is not None:
            raise harness.HarnessError(
                "pulseaudio ended: " + (self.root / "pulseaudio.log").read_text(errors="replace"))
        # The source reads the FIFO; holding it open for writing keeps it
        # from seeing an end of file between feeds.
        self._fifo = os.open(self.capture_fifo, os.O_WRONLY)
        self._feeder = threading.Thread(target=self._feed_loop, daemon=True)
        self._feeder.start()

    def _set_registry(self):
        cmd = harness.netns_cmd(self.host.ns, [harness.WINE64, "reg", "add",
                                               r"HKCU\Software\Wine\Drivers", "/v", "Audio",
                                               "/d", "alsa", "/f"])
        harness.run(cmd, 60, env=self.host.env)

    # feeding the microphone

    def _feed_loop(self):
        """Writes what was fed, paced a little ahead of real time, and
        silence in between, so that the source never starves."""
        chunk = RATE // 10 * 2  # 100 ms
        next_at = time.monotonic()
        while not self._stop.is_set():
            with self._lock:
                data = bytes(self._pending[:chunk])
                del self._pending[:chunk]
            if len(data) < chunk:
                data += b"\0" * (chunk - len(data))
            try:
                os.write(self._fifo, data)
            except OSError:
                return
            next_at += 0.1
            delay = next_at - time.monotonic()
            if delay > 0:
                self._stop.wait(delay)
            elif delay < -1:
                next_at = time.monotonic()

    def feed_capture(self, data):
        """Queues raw s16le 8000 Hz mono bytes for the microphone; they are
        heard in real time after whatever was fed before."""
        with self._lock:
            self._pending.extend(data)

    def capture_pending(self):
        """Seconds of fed sound not yet delivered to the source."""
        with self._lock:
            return len(self._pending) / (2 * RATE)

    # what the program played

    def playback(self):
        """Every byte in the playback file now (b"" when none)."""
        try:
            return self.playback_path.read_bytes()
        except FileNotFoundError:
            return b""

    def playbacks(self):
        """What each open of the output device played, oldest first (with
        append=True; without it, only the last open's is kept)."""
        def order(path):
            suffix = path.name[len(self.playback_path.name):]
            return int(suffix[1:]) if suffix else 0
        paths = sorted(self.root.glob(self.playback_path.name + "*"), key=order)
        return [p.read_bytes() for p in paths]

    def playback_length(self):
        try:
            return self.playback_path.stat().st_size
        except FileNotFoundError:
            return 0

    def wait_voiced(self, offset, count, timeout, level=500, stretch=True):
        """Waits until the playback file, from byte offset on, holds at least
        count 16-bit samples between its first and last loud one (the device
        may write silence whenever nothing is played); returns them."""
        found = []

        def enough():
            nonlocal found
            found = voiced(samples16(self.playback()[offset:]), level)
            return len(found) >= count
        harness.wait_until(enough, timeout, interval=0.3, stretch=stretch)
        return found

    def wait_playback(self, predicate, timeout):
        """Waits until predicate(playback bytes) holds; returns the bytes."""
        harness.wait_until(lambda: predicate(self.playback()), timeout, interval=0.2)
        return self.playback()

    def close(self):
        self._stop.set()
        if self._feeder:
            self._feeder.join(2)
            self._feeder = None
        if self._fifo is not None:
            with contextlib_suppress_missing():
                os.close(self._fifo)
            self._fifo = None
        if self._pulse is not None:
            harness.terminate(self._pulse)
            self._pulse = None
        shutil.rmtree(self.runtime, ignore_errors=True)


class contextlib_suppress_missing:
    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        return kind is not None and issubclass(kind, OSError)


def enable_audio(host, append=False):
    """Gives the host (created, program not started yet) a sound device and
    returns its AudioHost.  With append, the playback file keeps what earlier
    opens of the output device wrote."""
    root = host.root / "audio"
    root.mkdir(parents=True, exist_ok=True)
    audio = AudioHost(host, root, append)
    audio._write_asoundrc()
    host.env["HOME"] = str(root)
    audio._start_pulse()
    audio._set_registry()
    # The host's own teardown ends the sound server too.
    shutdown = host.shutdown

    def shutdown_with_audio():
        try:
            shutdown()
        finally:
            audio.close()
    host.shutdown = shutdown_with_audio
    return audio

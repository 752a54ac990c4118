"""The low-rate voice codec as a scripted peer speaks it, written from the
codec library's format: Speex narrowband frames of 160 samples (20 ms at
8000 Hz), each in a slot of its mode's whole bytes (20 for mode 3, 8
kbit/s), one after another; and the 16-byte header blob that names the
mode:

    "MVSP", u16 length 16, u16 version 2, u16 8000, u16 160,
    u16 bytes a frame, u16 the Speex narrowband mode (little-endian)

Speex itself is the host's build of Debian's source package that
scripts/build-deps makes (build/deps/native), loaded here with ctypes;
it is built on first use when missing."""

import ctypes
import struct
import subprocess
import threading
from pathlib import Path

import harness

FRAME_SAMPLES = 160
MODE = 3
MODE_BITS = {1: 43, 2: 119, 3: 160, 4: 220, 5: 300, 6: 364, 7: 492, 8: 79}
EARLIER_BLOB = b"MVLR" + struct.pack("<HHHHH", 16, 1, 8000, 160, 23) + bytes(2)

SPEEX_SET_ENH, SPEEX_SET_MODE, SPEEX_SET_COMPLEXITY = 0, 6, 16

_lib = None
_lock = threading.Lock()


def frame_bytes(mode=MODE):
    return (MODE_BITS[mode] + 7) // 8


def blob(mode=MODE):
    return b"MVSP" + struct.pack("<HHHHHH", 16, 2, 8000, FRAME_SAMPLES, frame_bytes(mode), mode)


def _speex():
    global _lib
    with _lock:
        if _lib is None:
            root = harness.BUILD_DIR.parent
            path = root / "deps" / "native" / "lib" / "libspeex.so"
            if not path.exists():
                repo = Path(__file__).resolve().parents[2]
                subprocess.run([str(repo / "scripts" / "build-deps"), "native", str(root)], check=True,
                               stdout=subprocess.DEVNULL, timeout=600)
            lib = ctypes.CDLL(str(path))
            lib.speex_lib_get_mode.restype = ctypes.c_void_p
            lib.speex_lib_get_mode.argtypes = [ctypes.c_int]
            for name in ("speex_encoder_init", "speex_decoder_init"):
                getattr(lib, name).restype = ctypes.c_void_p
                getattr(lib, name).argtypes = [ctypes.c_void_p]
            for name in ("speex_encoder_destroy", "speex_decoder_destroy"):
                getattr(lib, name).argtypes = [ctypes.c_void_p]
            for name in ("speex_encoder_ctl", "speex_decoder_ctl"):
                getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
            for name in ("speex_encode_int", "speex_decode_int"):
                getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
            lib.speex_bits_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            lib.speex_bits_read_from.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            for name in ("speex_bits_init", "speex_bits_reset", "speex_bits_destroy"):
                getattr(lib, name).argtypes = [ctypes.c_void_p]
            _lib = lib
        return _lib


class _Bits:
    """A SpeexBits record (its size is well under 128 bytes)."""

    def __init__(self, lib):
        self.lib = lib
        self.buf = ctypes.create_string_buffer(128)
        lib.speex_bits_init(self.buf)

    def close(self):
        self.lib.speex_bits_destroy(self.buf)


def _ctl(fn, state, request, value):
    v = ctypes.c_int32(value)
    fn(state, request, ctypes.byref(v))


def encode(samples, mode=MODE):
    """Whole frames of 16-bit samples to coded bytes (a fresh encoder)."""
    lib = _speex()
    state = lib.speex_encoder_init(lib.speex_lib_get_mode(0))
    _ctl(lib.speex_encoder_ctl, state, SPEEX_SET_MODE, mode)
    _ctl(lib.speex_encoder_ctl, state, SPEEX_SET_COMPLEXITY, 8)
    bits = _Bits(lib)
    size = frame_bytes(mode)
    out = bytearray()
    try:
        for f in range(len(samples) // FRAME_SAMPLES):
            pcm = (ctypes.c_int16 * FRAME_SAMPLES)(*samples[f * FRAME_SAMPLES:(f + 1) * FRAME_SAMPLES])
            lib.speex_bits_reset(bits.buf)
            lib.speex_encode_int(state, pcm, bits.buf)
            slot = ctypes.create_string_buffer(size)
            lib.speex_bits_write(bits.buf, slot, size)
            out += slot.raw
    finally:
        bits.close()
        lib.speex_encoder_destroy(state)
    return bytes(out)


class Decoder:
    """One direction's decoder, kept across datagrams as a peer keeps it."""

    def __init__(self, mode=MODE):
        self.lib = _speex()
        self.mode = mode
        self.state = self.lib.speex_decoder_init(self.lib.speex_lib_get_mode(0))
        _ctl(self.lib.speex_decoder_ctl, self.state, SPEEX_SET_ENH, 0)
        self.bits = _Bits(self.lib)

    def decode(self, data):
        """Coded bytes to 16-bit samples; a cut frame at the end is dropped."""
        size = frame_bytes(self.mode)
        out = []
        for f in range(len(data) // size):
            frame = data[f * size:(f + 1) * size]
            pcm = (ctypes.c_int16 * FRAME_SAMPLES)()
            self.lib.speex_bits_read_from(self.bits.buf, frame, size)
            if frame[0] >> 3 != self.mode or self.lib.speex_decode_int(self.state, self.bits.buf, pcm) != 0:
                pcm = (ctypes.c_int16 * FRAME_SAMPLES)()
            out += list(pcm)
        return out

    def close(self):
        self.bits.close()
        self.lib.speex_decoder_destroy(self.state)


def decode(data, mode=MODE):
    d = Decoder(mode)
    try:
        return d.decode(data)
    finally:
        d.close()

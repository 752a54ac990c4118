// The low-rate voice codec behind our stand-in for the outside codec
// library: Speex narrowband (Debian's speex, built into the library), with
// the six operations the program calls, each on one parameter record.
// Free of Win32, so the same code is tested and fuzzed natively;
// vdk32116.cpp only exports these under the library's ordinals.
//
// Coding: 20 ms frames of 160 samples at 8000 Hz, each frame's bits in a
// slot of its own of the mode's whole bytes, so that a payload splits
// into frames by its length alone (the coder states run on from frame to
// frame through the call).  Speex narrowband mode 3 is 8 kbit/s,
// 160 bits (20 bytes) a frame: the best of its modes at no more than
// 8 kbit/s (modes 2 and 8, at 5.95 and 3.95 kbit/s, leave a 1 kHz tone
// below 0 dB of signal to distortion; mode 3 carries it at 22 dB).  A
// frame's first five bits are Speex's wideband flag (0) and the mode,
// which the decoder checks before it decodes.
//
// The header blob the encoder hands its peer (16 bytes, integers
// little-endian):
//
//   offset 0   "MVSP"
//   offset 4   u16 the blob's length, 16
//   offset 6   u16 version 2
//   offset 8   u16 samples per second, 8000
//   offset 10  u16 samples per frame, 160
//   offset 12  u16 bytes per coded frame (20 for mode 3)
//   offset 14  u16 the Speex narrowband mode the frames are coded in
//
// The decoder opens for any narrowband mode (1 to 8) whose frame size
// matches, so a peer that codes another mode is still understood; it
// refuses every other blob, among them our earlier codec's ("MVLR",
// version 1), whose peer then keeps sending GSM.
#pragma once

#include <cstdint>

enum : uint16_t {
    ENGINE_OK = 0,
    ENGINE_BAD_RECORD = 1,
    ENGINE_BAD_FORMAT = 2,
    ENGINE_NOT_OPEN = 3,
    ENGINE_NO_ROOM = 4,
    ENGINE_BAD_HEADER = 5,
    ENGINE_NO_MEMORY = 6,
};

enum : uint32_t {
    LOWRATE_BLOB_SIZE = 16,
    LOWRATE_VERSION = 2,
    LOWRATE_FRAME_SAMPLES = 160,
    LOWRATE_MODE = 3, // the mode our encoder codes
    // Offsets in the blob.
    LB_LENGTH = 4,
    LB_VERSION = 6,
    LB_RATE = 8,
    LB_FRAME_SAMPLES = 10,
    LB_FRAME_BYTES = 12,
    LB_MODE = 14,
};

// Bits in one coded frame of a Speex narrowband mode; 0 for any other
// mode.
uint32_t LowRateFrameBits(uint32_t mode);

// The six operations.  Each reads and writes the parameter record whose
// layout src/voice/core/voice_audio.h gives, and answers ENGINE_OK or
// another ENGINE_ code.  One encoder exists at a time; opening it again
// replaces it.  A decoder is the decoder of the record that opened it:
// two may be open at once (the next one opens before the working one is
// closed), a record's second open replaces its own, and a third open
// replaces the oldest.  A record that opened none decodes with the latest
// decoder and closes them all.
uint16_t EngineOpenEncoder(uint8_t *record);
uint16_t EngineEncode(uint8_t *record);
uint16_t EngineCloseEncoder(uint8_t *record);
uint16_t EngineOpenDecoder(uint8_t *record);
uint16_t EngineDecode(uint8_t *record);
uint16_t EngineCloseDecoder(uint8_t *record);

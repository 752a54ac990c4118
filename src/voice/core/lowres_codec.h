// Our low-rate speech codec, the engine behind the low-resolution voice
// path (built into the codec library and tested natively).
//
// A frame is 20 ms: 160 samples at 8000 Hz.  The encoder halves the rate
// (the mean of each pair of samples, a crude low-pass) and codes the 80
// samples with a 2-bit adaptive delta code.  Each coded frame is 23 bytes:
//
//   offset 0   u8   step index (0-88) at the frame's start
//   offset 1   s16  predicted sample at the frame's start, little-endian
//   offset 3   20 bytes, 80 two-bit codes, first code in the low bits of
//              the first byte: bit 1 the sign of the step, bit 0 a large
//              (1.5 steps) rather than a small (0.5 step) move
//
// Every frame carries the state it starts from, so a lost datagram costs
// only its own frames.  The decoder interpolates back to 8000 Hz.  9.2
// kbit/s against GSM's 13.2.
//
// The header blob the encoder hands its peer (16 bytes): "MVLR", u16 blob
// length 16 at offset 4, u16 version 1, u16 samples per second 8000, u16
// samples per frame 160, u16 frame bytes 23, two bytes zero.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    LOWRES_FRAME_SAMPLES = 160,
    LOWRES_FRAME_BYTES = 23,
    // Reported frame size: frame bits / 8 + 1 is then 24, and no frame
    // is ever longer than that.
    LOWRES_FRAME_BITS = 184,
    LOWRES_BLOB_SIZE = 16,
    LOWRES_VERSION = 1,
};

struct LowResEncoder {
    uint32_t bytesPerSample; // of the input: 2 signed, 1 unsigned
    int predicted;
    int stepIndex;
};

struct LowResDecoder {
    uint32_t bytesPerSample; // of the output
    int last;                // last sample of the previous frame
};

size_t MakeLowResBlob(uint8_t *out, size_t cap);
// True when the blob is one this decoder reads.
bool CheckLowResBlob(const uint8_t *blob, size_t n);

void InitLowResEncoder(LowResEncoder *e, uint32_t bytesPerSample);
void InitLowResDecoder(LowResDecoder *d, uint32_t bytesPerSample);

// Codes the whole frames of the input; the rest is ignored.  Returns the
// bytes written, 0 when the output cannot take them all.
size_t EncodeLowResFrames(LowResEncoder *e, const uint8_t *in, size_t inBytes, uint8_t *out, size_t outCap);
// Decodes the whole frames of the input (a partial frame at the end is
// dropped) into samples of the decoder's width; stops at a frame that does
// not fit the output.  Returns the bytes written.
size_t DecodeLowResFrames(LowResDecoder *d, const uint8_t *in, size_t inBytes, uint8_t *out, size_t outCap);

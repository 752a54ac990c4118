// The sample work of the voice engine that needs no device: the silence
// test, the reduction of captured samples to 8-bit codes, the four peak
// levels of a buffer and the writing of decoded samples into playback
// buffers.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    VOICE_BUFFER_BYTES = 8320, // one capture or playback buffer
};

// True when no sample's magnitude is above the threshold (0-127): t * 256
// for 16-bit samples, t for unsigned 8-bit ones.  blockAlign 2 or 1.
bool IsSilentSamples(const uint8_t *data, uint32_t bytes, uint32_t blockAlign, uint32_t threshold);

// Turns the recorded samples into one code each, in place, through temp
// (at least VOICE_BUFFER_BYTES): at 11025 Hz three of each eleven samples,
// and one more in 580, are dropped on the way.  Returns the codes written.
uint32_t CompressCaptureSamples(uint8_t *data, uint32_t bytes, uint32_t blockAlign, uint32_t rate,
                                const uint8_t *compress, uint8_t *temp);

// The four peaks of a buffer of n = bytes / blockAlign samples, over
// [0, n/4), [n/4, n/2), [n/2, 0.75n), [0.75n, n): |s| / 128 for 16-bit
// samples, |b - 128| for 8-bit ones.
void BufferPeaks(const uint8_t *data, uint32_t bytes, uint32_t blockAlign, int peaks[4]);

// Where decoded speech goes: one playback buffer at a time.  The output
// may run at 8000 Hz or at 11025 Hz, where every 8 samples become 11.
struct PlaybackWriter {
    uint32_t blockAlign; // 2 or 1
    uint32_t rate;       // 8000 or 11025
    uint32_t stretch;    // samples taken so far, modulo 8 (11025 Hz only)
};
// Copies of the sample the output rate wants next (1 at 8000 Hz).
uint32_t PlaybackRepeats(PlaybackWriter *w);
// Writes one linear sample at *fill; false, with nothing written, when the
// buffer cannot take it.
bool WritePlaybackSample(const PlaybackWriter *w, uint8_t *buffer, uint32_t capacity, uint32_t *fill,
                         int16_t sample);

// The requantised form of a decoded sample: its code.
int16_t RequantiseSample(const int16_t *expand, const uint8_t *compress, int16_t s, uint8_t *code);

// ---- the low-rate codec's interface ---------------------------------------------

// Values derived from what the encoder reports at its open.
struct LowResFraming {
    uint32_t frameBytes;         // frame bits / 8 + 1
    uint32_t framesPerPacket;    // 429 / frame bytes, at least 1
    uint32_t sampleBytesPerFrame;
    uint32_t accumulatorBytes;   // frames per packet * sample bytes per frame
};
LowResFraming DeriveLowResFraming(uint32_t frameBits, uint32_t samplesPerFrame, uint32_t bytesPerSample);

// The parameter record passed to each of the codec's six operations.  The
// offsets are those the library reads; pointers sit in 4-byte fields on a
// 32-bit build.  A 64-bit build cannot put a pointer there: its record is
// longer (size field 158) and carries both pointers whole at 142 and 150,
// the 4-byte fields holding only their low halves.
enum : uint32_t {
    CODEC_PARAMS_SIZE_32 = 142,
    CODEC_PARAMS_SIZE_64 = 158,
    CODEC_PARAMS_MAX = 160,

    CP_SIZE = 0,
    CP_INPUT_FORMAT = 8,
    CP_INPUT = 12,
    CP_INPUT_BYTES = 16,
    CP_RESERVED = 20,
    CP_RATE = 24,
    CP_BYTES_PER_SAMPLE = 28,
    CP_OUTPUT_FORMAT = 30,
    CP_OUTPUT = 34,
    CP_OUTPUT_SIZE = 38,
    CP_OUTPUT_BYTES = 42,
    CP_GAIN = 62,     // decoder: float 1.0
    CP_ENC_MODE = 90, // encoder: 0x01000001
    CP_INPUT_WIDE = 142,
    CP_OUTPUT_WIDE = 150,

    CODEC_FORMAT_PCM = 0x20200,
    CODEC_FORMAT_FRAMES = 0x21101,
    CODEC_ENCODER_MODE = 0x01000001,
    CODEC_INFO_SIZE = 512,
    // CodecInfo: frame bits at 2, samples per frame at 4, the blob from 8
    // with its own length at the blob's offset 4.
    CI_FRAME_BITS = 2,
    CI_FRAME_SAMPLES = 4,
    CI_BLOB = 8,
    CI_BLOB_LENGTH = 12,
};

// A 32-bit field of the record, little-endian at its offset.
void SetCodecField32(uint8_t *record, uint32_t offset, uint32_t value);
uint32_t CodecField32(const uint8_t *record, uint32_t offset);

// Record size for pointers of this width.
uint32_t CodecParamsSize(size_t pointerBytes);
void SetCodecPointer(uint8_t *record, uint32_t narrowOffset, uint32_t wideOffset, const void *p);
// The pointer the record carries; null when the record's size names no
// layout that holds one of this width.
void *GetCodecPointer(const uint8_t *record, uint32_t narrowOffset, uint32_t wideOffset);

/*
 * Turns 8000 Hz speech into 23-byte frames of 2-bit delta codes and back. The encoder codes the
 * difference between each half-rate sample and its own prediction, then moves that prediction
 * through the same step function the decoder runs, so both hold the same value after each code.
 * Prediction and step index run on in the encoder from frame to frame and call to call. The
 * decoder reloads both from each frame and carries over just the last sample. Either state must be
 * initialised before its first frame.
 */
#include "voice/core/lowres_codec.h"

#include <cstring>

#include "base/core/wire.h"

namespace {

const int StepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

enum { HALF_SAMPLES = LOWRES_FRAME_SAMPLES / 2 };

int Clamp16(int v)
{
    return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}

int ClampIndex(int i)
{
    return i < 0 ? 0 : i > 88 ? 88 : i;
}

int ReadSample(const uint8_t *in, size_t i, uint32_t width)
{
    if (width == 2)
        return int16_t(uint16_t(in[i * 2] | in[i * 2 + 1] << 8));
    return (int(in[i]) - 128) * 256;
}

void WriteSample(uint8_t *out, size_t i, uint32_t width, int v)
{
    v = Clamp16(v);
    if (width == 2) {
        out[i * 2] = uint8_t(uint16_t(v) & 0xFF);
        out[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    } else {
        out[i] = uint8_t(((uint16_t(v) >> 8) + 128) & 0xFF);
    }
}

// One step of the delta code, shared by both ends so they stay in step.
int ApplyCode(int predicted, int *stepIndex, unsigned code)
{
    // At index 20 the step is 50: a small move is 25 and lowers the index to 19 (step 45), a large
    // one is 75 and raises it to 22 (step 60).
    int step = StepTable[*stepIndex];
    int move = (code & 1) ? step + step / 2 : step / 2;
    predicted = Clamp16((code & 2) ? predicted - move : predicted + move);
    *stepIndex = ClampIndex(*stepIndex + ((code & 1) ? 2 : -1));
    return predicted;
}

} // namespace

size_t MakeLowResBlob(uint8_t *out, size_t cap)
{
    if (cap < LOWRES_BLOB_SIZE)
        return 0;
    wire::Writer w(out, LOWRES_BLOB_SIZE);
    w.word(0, "MVLR");
    w.u16le(4, LOWRES_BLOB_SIZE);
    w.u16le(6, LOWRES_VERSION);
    w.u16le(8, 8000);
    w.u16le(10, LOWRES_FRAME_SAMPLES);
    w.u16le(12, LOWRES_FRAME_BYTES);
    return LOWRES_BLOB_SIZE;
}

bool CheckLowResBlob(const uint8_t *blob, size_t n)
{
    // A longer blob passes too, as long as its leading fields match.
    if (!blob || n < LOWRES_BLOB_SIZE)
        return false;
    wire::Reader r(blob, n);
    return r.isWord(0, "MVLR") && r.u16le(4) == LOWRES_BLOB_SIZE && r.u16le(6) == LOWRES_VERSION &&
           r.u16le(8) == 8000 && r.u16le(10) == LOWRES_FRAME_SAMPLES && r.u16le(12) == LOWRES_FRAME_BYTES;
}

void InitLowResEncoder(LowResEncoder *e, uint32_t bytesPerSample)
{
    // Any width but 1 becomes 2, which keeps the frame size the encoder divides by above zero.
    e->bytesPerSample = bytesPerSample == 1 ? 1 : 2;
    e->predicted = 0;
    e->stepIndex = 20;
}

void InitLowResDecoder(LowResDecoder *d, uint32_t bytesPerSample)
{
    d->bytesPerSample = bytesPerSample == 1 ? 1 : 2;
    d->last = 0;
}

size_t EncodeLowResFrames(LowResEncoder *e, const uint8_t *in, size_t inBytes, uint8_t *out, size_t outCap)
{
    size_t frameInput = size_t(LOWRES_FRAME_SAMPLES) * e->bytesPerSample;
    size_t frames = in ? inBytes / frameInput : 0;
    // All or nothing: a refusal leaves the encoder's state as it was, so the same input can be
    // offered again.
    if (frames * LOWRES_FRAME_BYTES > outCap)
        return 0;
    for (size_t f = 0; f < frames; f++) {
        const uint8_t *src = in + f * frameInput;
        uint8_t *dst = out + f * LOWRES_FRAME_BYTES;
        // The codes are ORed in below, so the bytes must start at zero.
        std::memset(dst, 0, LOWRES_FRAME_BYTES);
        // The state goes out as it stands before the frame's first code, since that is where the
        // decoder starts.
        dst[0] = uint8_t(e->stepIndex);
        dst[1] = uint8_t(uint16_t(e->predicted) & 0xFF);
        dst[2] = uint8_t(uint16_t(e->predicted) >> 8);
        for (size_t i = 0; i < HALF_SAMPLES; i++) {
            int target =
                (ReadSample(src, i * 2, e->bytesPerSample) + ReadSample(src, i * 2 + 1, e->bytesPerSample)) / 2;
            int diff = target - e->predicted;
            int step = StepTable[e->stepIndex];
            // From prediction 0 and step 50, a target of 60 gives code 1 and prediction 75; a
            // target of -30 gives code 2 and prediction -25.
            unsigned code = (diff < 0 ? 2u : 0u) | ((diff < 0 ? -diff : diff) >= step ? 1u : 0u);
            e->predicted = ApplyCode(e->predicted, &e->stepIndex, code);
            dst[3 + i / 4] |= uint8_t(code << ((i % 4) * 2));
        }
    }
    return frames * LOWRES_FRAME_BYTES;
}

size_t DecodeLowResFrames(LowResDecoder *d, const uint8_t *in, size_t inBytes, uint8_t *out, size_t outCap)
{
    size_t frameOutput = size_t(LOWRES_FRAME_SAMPLES) * d->bytesPerSample;
    size_t frames = in ? inBytes / LOWRES_FRAME_BYTES : 0;
    size_t written = 0;
    for (size_t f = 0; f < frames && written + frameOutput <= outCap; f++) {
        const uint8_t *src = in + f * LOWRES_FRAME_BYTES;
        // The byte can hold up to 255, but the step table ends at index 88.
        int stepIndex = ClampIndex(src[0]);
        int predicted = int16_t(uint16_t(src[1] | src[2] << 8));
        uint8_t *dst = out + written;
        for (size_t i = 0; i < HALF_SAMPLES; i++) {
            unsigned code = (src[3 + i / 4] >> ((i % 4) * 2)) & 3u;
            predicted = ApplyCode(predicted, &stepIndex, code);
            // Back to 8000 Hz: the midpoint from the previous sample first.
            WriteSample(dst, i * 2, d->bytesPerSample, (d->last + predicted) / 2);
            WriteSample(dst, i * 2 + 1, d->bytesPerSample, predicted);
            // Kept across frames so that the next midpoint joins on to this sample; going from 0
            // to 75, the pair written is 37, 75.
            d->last = predicted;
        }
        written += frameOutput;
    }
    return written;
}

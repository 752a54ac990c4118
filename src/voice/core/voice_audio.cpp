/*
 * Works on raw sample buffers, 16-bit little-endian or unsigned 8-bit as blockAlign says. On
 * capture it tests for silence, measures peaks, thins 11025 Hz input to about 8000 samples a
 * second and turns it into codes. On playback it says how often to repeat a decoded sample and
 * writes samples at a moving fill offset. The rest derives packet sizes for the low-rate codec and
 * packs the fields and pointers of its parameter record.
 */
#include "voice/core/voice_audio.h"

#include <cstdlib>
#include <cstring>

#include "base/core/wire.h"
#include "voice/core/companding.h"

namespace {

int16_t Sample16At(const uint8_t *data, uint32_t i)
{
    return int16_t(uint16_t(data[i * 2] | data[i * 2 + 1] << 8));
}

int Magnitude(const uint8_t *data, uint32_t i, uint32_t blockAlign)
{
    return blockAlign == 2 ? std::abs(int(Sample16At(data, i))) : std::abs(int(data[i]) - 128);
}

} // namespace

bool IsSilentSamples(const uint8_t *data, uint32_t bytes, uint32_t blockAlign, uint32_t threshold)
{
    // Missing data or an unknown width counts as silence, as does an empty buffer.
    if (!data || (blockAlign != 1 && blockAlign != 2))
        return true;
    // For 16-bit samples a threshold of 10 gives a limit of 2560, and a sample of exactly 2560 is
    // still silent.
    int limit = int(blockAlign == 2 ? threshold * 256 : threshold);
    uint32_t n = bytes / blockAlign;
    for (uint32_t i = 0; i < n; i++)
        if (Magnitude(data, i, blockAlign) > limit)
            return false;
    return true;
}

uint32_t CompressCaptureSamples(uint8_t *data, uint32_t bytes, uint32_t blockAlign, uint32_t rate,
                                const uint8_t *compress, uint8_t *temp)
{
    if (!data || !temp || (blockAlign != 1 && blockAlign != 2))
        return 0;
    // Keeps the codes within temp, whatever size the caller states.
    if (bytes > VOICE_BUFFER_BYTES)
        bytes = VOICE_BUFFER_BYTES;
    uint32_t n = bytes / blockAlign;
    uint32_t codes = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        bool drop = false;
        if (rate == 11025) {
            // Keeping 8 of each 11 leaves about 8018 samples a second; the extra drop brings that
            // closer to 8000.
            drop = k == 2 || k == 6 || k == 10 || i % 580 == 579;
            // k moves on for dropped samples too, so it follows the input position.
            k = k == 10 ? 0 : k + 1;
        }
        if (drop)
            continue;
        temp[codes++] = blockAlign == 2 ? CodeOfSample16(compress, Sample16At(data, i))
                                        : CodeOfSample8(compress, data[i]);
    }
    std::memcpy(data, temp, codes);
    return codes;
}

void BufferPeaks(const uint8_t *data, uint32_t bytes, uint32_t blockAlign, int peaks[4])
{
    for (int p = 0; p < 4; p++)
        peaks[p] = 0;
    if (!data || (blockAlign != 1 && blockAlign != 2))
        return;
    uint32_t n = bytes / blockAlign;
    uint32_t bounds[5] = {0, n / 4, n / 2, 0, n};
    // The third bound is taken in floating point.
    double threeQuarters = 0.75 * n;
    bounds[3] = uint32_t(threeQuarters);
    // Rounds up: with n = 10 the bounds are 0, 2, 5, 8, 10.
    if (double(bounds[3]) < threeQuarters)
        bounds[3]++;
    for (int p = 0; p < 4; p++) {
        int peak = 0;
        for (uint32_t i = bounds[p]; i < bounds[p + 1] && i < n; i++) {
            int m = Magnitude(data, i, blockAlign);
            if (m > peak)
                peak = m;
        }
        peaks[p] = blockAlign == 2 ? peak / 128 : peak;
    }
}

uint32_t PlaybackRepeats(PlaybackWriter *w)
{
    if (w->rate != 11025)
        return 1;
    // floor((k + 1) * 11 / 8) - floor(k * 11 / 8): 11 samples for each 8.
    uint32_t k = w->stretch;
    w->stretch = (k + 1) % 8;
    // Over k = 0 to 7 this gives 1, 1, 2, 1, 1, 2, 1, 2, which adds up to 11. Each call moves the
    // pattern on, so call it once per decoded sample.
    return (k + 1) * 11 / 8 - k * 11 / 8;
}

bool WritePlaybackSample(const PlaybackWriter *w, uint8_t *buffer, uint32_t capacity, uint32_t *fill,
                         int16_t sample)
{
    if (*fill + w->blockAlign > capacity)
        return false;
    if (w->blockAlign == 2) {
        buffer[*fill] = uint8_t(uint16_t(sample) & 0xFF);
        buffer[*fill + 1] = uint8_t(uint16_t(sample) >> 8);
    } else {
        buffer[*fill] = uint8_t(((uint16_t(sample) >> 8) + 128) & 0xFF);
    }
    *fill += w->blockAlign;
    return true;
}

int16_t RequantiseSample(const int16_t *expand, const uint8_t *compress, int16_t s, uint8_t *code)
{
    *code = CodeOfSample16(compress, s);
    return expand[*code];
}

LowResFraming DeriveLowResFraming(uint32_t frameBits, uint32_t samplesPerFrame, uint32_t bytesPerSample)
{
    LowResFraming f;
    f.frameBytes = frameBits / 8 + 1;
    // For 184 bits, 160 samples and 2 bytes a sample: 24 bytes a frame, 17 frames a packet, 320
    // sample bytes a frame and an accumulator of 5440.
    f.framesPerPacket = 429 / f.frameBytes;
    if (f.framesPerPacket < 1)
        f.framesPerPacket = 1;
    f.sampleBytesPerFrame = samplesPerFrame * bytesPerSample;
    f.accumulatorBytes = f.framesPerPacket * f.sampleBytesPerFrame;
    return f;
}

void SetCodecField32(uint8_t *record, uint32_t offset, uint32_t value)
{
    wire::Writer(record + offset, 4).u32le(0, value);
}

uint32_t CodecField32(const uint8_t *record, uint32_t offset)
{
    return wire::Reader(record + offset, 4).u32le(0);
}

uint32_t CodecParamsSize(size_t pointerBytes)
{
    return pointerBytes <= 4 ? CODEC_PARAMS_SIZE_32 : CODEC_PARAMS_SIZE_64;
}

void SetCodecPointer(uint8_t *record, uint32_t narrowOffset, uint32_t wideOffset, const void *p)
{
    // The size field is left to the caller: GetCodecPointer returns null until it equals
    // CodecParamsSize for this build.
    uint64_t value = uint64_t(uintptr_t(p));
    wire::Writer w(record + narrowOffset, 4);
    w.u32le(0, uint32_t(value));
    if (sizeof(void *) > 4) {
        wire::Writer wide(record + wideOffset, 8);
        wide.u32le(0, uint32_t(value));
        wide.u32le(4, uint32_t(value >> 32));
    }
}

void *GetCodecPointer(const uint8_t *record, uint32_t narrowOffset, uint32_t wideOffset)
{
    wire::Reader r(record, CODEC_PARAMS_MAX);
    uint16_t size = r.u16le(CP_SIZE);
    if (size != CodecParamsSize(sizeof(void *)))
        return nullptr;
    // A 64-bit build reads the wide field, as the narrow one has lost the upper half.
    uint64_t value = sizeof(void *) > 4 ? uint64_t(r.u32le(wideOffset)) | uint64_t(r.u32le(wideOffset + 4)) << 32
                                        : r.u32le(narrowOffset);
    return reinterpret_cast<void *>(uintptr_t(value));
}

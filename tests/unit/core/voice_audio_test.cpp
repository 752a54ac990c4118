/*
 * Checks the sample handling around a voice call: silence detection, turning captured samples into
 * one-byte codes, peak levels, filling playback buffers, and the sizes and pointer records used
 * for LowRes framing. Samples travel as raw bytes, either one unsigned byte centred on 128 or two
 * bytes with the low one first. Each test builds its own buffers. The compress table is made from
 * the expand table, so the expand table has to be built first.
 */
#include "voice/core/companding.h"
#include "voice/core/voice_audio.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Going through uint16_t gives negative values their two's complement bytes: -8 becomes F8 FF.
std::vector<uint8_t> Samples16(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(uint16_t(v) & 0xFF));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

} // namespace

TEST(VoiceSilence, OneSampleAboveTheThresholdMakesTheBufferSpeech)
{
    // -32768 has no positive counterpart in 16 bits, so its size must be taken in a wider type:
    // 32768 is above 127 * 256 = 32512, which makes that buffer speech.
    const struct {
        std::vector<uint8_t> data;
        uint32_t align, threshold;
        bool silent;
    } cases[] = {
        {Samples16({0, 1536, -1536, 0}), 2, 6, true},   // at the threshold (6 * 256)
        {Samples16({0, 1536, -1537, 0}), 2, 6, false},  // one above, negative
        {Samples16({0, 0, 0, 1}), 2, 0, false},         // threshold 0: only digital silence drops
        {Samples16({0, 0, 0, 0}), 2, 0, true},
        {Samples16({-32768}), 2, 127, false},
        {{128, 134, 122}, 1, 6, true},                  // 8-bit: |b - 128| against t
        {{128, 135}, 1, 6, false},
        {{121}, 1, 6, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.silent, IsSilentSamples(c.data.data(), uint32_t(c.data.size()), c.align, c.threshold))
            << "case with " << c.data.size() << " bytes, threshold " << c.threshold;
    // An odd trailing byte is no sample.
    std::vector<uint8_t> odd = Samples16({0});
    // At threshold 0 this byte would count as speech if it were read, so a silent result shows
    // that it was skipped.
    odd.push_back(0x7F);
    EXPECT_TRUE(IsSilentSamples(odd.data(), 3, 2, 0));
}

TEST(VoiceCapture, SamplesBecomeCodesAndEleven025HzKeepsEightOfEleven)
{
    int16_t expand[256];
    // 8192 entries cover 65536 sample values, so eight neighbouring values share one code.
    uint8_t compress[8192];
    BuildVoiceExpandTable(expand);
    BuildVoiceCompressTable(expand, compress);
    std::vector<uint8_t> temp(VOICE_BUFFER_BYTES);

    std::vector<uint8_t> d = Samples16({0, -8, 32767, -32768});
    // The codes replace the samples in the same buffer, one byte for each two, so d[0] to d[3] are
    // now results.
    EXPECT_EQ(4u, CompressCaptureSamples(d.data(), uint32_t(d.size()), 2, 8000, compress, temp.data()));
    EXPECT_EQ(0xFF, d[0]);
    EXPECT_EQ(0x7E, d[1]);
    EXPECT_EQ(0x80, d[2]);
    EXPECT_EQ(0x00, d[3]);

    // 11025 Hz: indexes 2, 6 and 10 of each 11 go, and each 580th sample.
    std::vector<uint8_t> full(VOICE_BUFFER_BYTES);
    for (uint32_t i = 0; i < 4160; i++) {
        int v = int(i % 256) * 64;
        full[i * 2] = uint8_t(v & 0xFF);
        full[i * 2 + 1] = uint8_t(v >> 8);
    }
    // The conversion overwrites its input, so checking the kept samples needs this copy.
    std::vector<uint8_t> copy = full;
    uint32_t codes = CompressCaptureSamples(full.data(), VOICE_BUFFER_BYTES, 2, 11025, compress, temp.data());
    uint32_t expected = 0;
    // The 378 full groups of eleven lose 1134 samples. Of the seven indexes 579, 1159 and so on,
    // 2899 already goes with its group, so six more are dropped: 4160 - 1134 - 6 = 3020, against
    // an exact ratio of about 3018.6.
    for (uint32_t i = 0, k = 0; i < 4160; i++, k = (k + 1) % 11)
        if (!(k == 2 || k == 6 || k == 10 || i % 580 == 579))
            expected++;
    EXPECT_EQ(expected, codes);
    EXPECT_NEAR(4160.0 * 8000 / 11025, double(codes), 8.0);
    // The first kept samples are indexes 0, 1, 3, 4, 5, 7.
    const uint32_t kept[] = {0, 1, 3, 4, 5, 7};
    for (uint32_t j = 0; j < 6; j++) {
        int16_t s = int16_t(uint16_t(copy[kept[j] * 2] | copy[kept[j] * 2 + 1] << 8));
        EXPECT_EQ(CodeOfSample16(compress, s), full[j]) << j;
    }

    // 8-bit samples take the middle of their 32 indexes.
    std::vector<uint8_t> b = {128, 255, 0};
    EXPECT_EQ(3u, CompressCaptureSamples(b.data(), 3, 1, 8000, compress, temp.data()));
    // The middle of the range for 128 lies a little above zero, so the code is 0xF0 and not the
    // 0xFF of a 16-bit zero.
    EXPECT_EQ(0xF0, b[0]);
    EXPECT_EQ(0x80, b[1]);
    EXPECT_EQ(0x00, b[2]);
}

TEST(VoiceLevels, FourPeaksOverTheQuartersOfTheBuffer)
{
    int peaks[4];
    // Eight samples put two in each quarter. The second holds 1280 and 128, and 1280 / 128 = 10.
    std::vector<uint8_t> d = Samples16({256, -512, 1280, 128, -32768, 0, 32767, 640});
    BufferPeaks(d.data(), uint32_t(d.size()), 2, peaks);
    EXPECT_EQ(4, peaks[0]);   // max(|256|, |-512|) / 128
    EXPECT_EQ(10, peaks[1]);
    EXPECT_EQ(256, peaks[2]); // a full-scale peak reads 256
    EXPECT_EQ(255, peaks[3]);

    std::vector<uint8_t> e = {128, 0, 200, 128, 129};
    BufferPeaks(e.data(), 5, 1, peaks); // n = 5: [0,1) [1,2) [2,4) [4,5)
    EXPECT_EQ(0, peaks[0]);
    EXPECT_EQ(128, peaks[1]);
    EXPECT_EQ(72, peaks[2]);
    EXPECT_EQ(1, peaks[3]);

    // Three samples or fewer: the first part is empty (and with three, the
    // last too: no index lies in [2.25, 3)).
    std::vector<uint8_t> f = Samples16({12800, 6400, 3200});
    BufferPeaks(f.data(), 6, 2, peaks);
    EXPECT_EQ(0, peaks[0]);
    EXPECT_EQ(100, peaks[1]);
    EXPECT_EQ(50, peaks[2]);
    EXPECT_EQ(0, peaks[3]);
}

TEST(VoicePlayback, BuffersNeverOverflowAnd11025HzGivesElevenForEight)
{
    // The 16 bytes past the buffer's size keep 0xEE, so a write beyond the limit shows up below.
    std::vector<uint8_t> buf(VOICE_BUFFER_BYTES + 16, 0xEE);
    PlaybackWriter w = {2, 8000, 0};
    uint32_t fill = 0, written = 0;
    // 5000 samples are offered for 4160 places; the writer returns false for the rest and fill
    // stays put.
    for (int i = 0; i < 5000; i++)
        for (uint32_t r = PlaybackRepeats(&w); r; r--)
            if (WritePlaybackSample(&w, buf.data(), VOICE_BUFFER_BYTES, &fill, int16_t(i)))
                written++;
    EXPECT_EQ(4160u, written); // exactly 26 GSM frames
    EXPECT_EQ(uint32_t(VOICE_BUFFER_BYTES), fill);
    EXPECT_EQ(0xEE, buf[VOICE_BUFFER_BYTES]);

    PlaybackWriter s = {1, 11025, 0};
    uint32_t total = 0;
    // Eight samples in give eleven out, so 800 give 1100. The writer carries its place in the
    // pattern between calls.
    for (int i = 0; i < 800; i++)
        total += PlaybackRepeats(&s);
    EXPECT_EQ(1100u, total);

    // 8-bit output: the high byte plus 128.
    fill = 0;
    PlaybackWriter b = {1, 8000, 0};
    WritePlaybackSample(&b, buf.data(), 4, &fill, -32256);
    WritePlaybackSample(&b, buf.data(), 4, &fill, 0);
    // -32256 is 0x8200, and 0x82 + 128 wraps to 0x02 in a byte.
    EXPECT_EQ(uint8_t((uint16_t(-32256) >> 8) + 128), buf[0]);
    EXPECT_EQ(128, buf[1]);
}

TEST(LowResFramingValues, FrameBytesAndFramesPerPacket)
{
    // Frame bytes are bits / 8 + 1, so 184 bits give 24 although they fill 23 exactly. A packet
    // takes as many frames as fit in 429 bytes, but at least one: 429 / 24 = 17. The accumulator
    // holds the samples of those frames, here 17 * 160 * 2 bytes.
    const struct {
        uint32_t bits, samples, width;
        uint32_t frameBytes, perPacket, accumulator;
    } cases[] = {
        {100, 160, 2, 13, 33, 33 * 320},
        {3432, 160, 2, 430, 1, 320}, // frames above 429 bytes still go one a packet
        {3424, 160, 1, 429, 1, 160},
        {184, 160, 2, 24, 17, 17 * 320},
        {0, 80, 2, 1, 429, 429 * 160},
    };
    for (const auto &c : cases) {
        LowResFraming f = DeriveLowResFraming(c.bits, c.samples, c.width);
        EXPECT_EQ(c.frameBytes, f.frameBytes) << c.bits;
        EXPECT_EQ(c.perPacket, f.framesPerPacket) << c.bits;
        EXPECT_EQ(c.accumulator, f.accumulatorBytes) << c.bits;
    }
}

TEST(LowResFramingValues, RecordPointersTravelInTheLayoutOfTheirWidth)
{
    uint8_t record[CODEC_PARAMS_MAX] = {};
    // The first byte states the record's size, which tells the pointer width it was laid out for.
    record[0] = uint8_t(CodecParamsSize(sizeof(void *)));
    int target = 5;
    SetCodecPointer(record, CP_INPUT, CP_INPUT_WIDE, &target);
    EXPECT_EQ(&target, GetCodecPointer(record, CP_INPUT, CP_INPUT_WIDE));
    // A record of the other width carries no pointer this build can use.
    record[0] = uint8_t(CodecParamsSize(sizeof(void *) == 4 ? 8 : 4));
    EXPECT_EQ(nullptr, GetCodecPointer(record, CP_INPUT, CP_INPUT_WIDE));
    EXPECT_EQ(142u, CodecParamsSize(4));
    EXPECT_EQ(158u, CodecParamsSize(8));
}
